// Windows build: Win32 folders; snapshots through the GDI renderer.

#include <windows.h>

#include "host/render/render.h"
#include "platform.h"

namespace gaugehost {

std::string absolute_path(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(full) : path;
}

bool enter_folder(const std::string& folder, std::string& error) {
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/' || folder[i] == '\\') {
      const std::string partial = folder.substr(0, i);
      if (!partial.empty() && partial.back() != ':' &&
          !CreateDirectoryA(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot create " + partial + ": " + last_system_error();
        return false;
      }
    }
  }
  if (!SetCurrentDirectoryA(folder.c_str())) {
    error = "cannot enter " + folder + ": " + last_system_error();
    return false;
  }
  return true;
}

bool standard_error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string last_system_error() {
  const DWORD code = GetLastError();
  char text[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  std::string reason(text, length);
  // The system's text ends in a full stop and a line end.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

SnapshotFunction snapshot_function() { return snapshot_gauge; }

}  // namespace gaugehost
