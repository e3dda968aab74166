// Windows build: Win32 folders; snapshots through the GDI renderer.

#include <windows.h>

#include "platform.h"
#include "render.h"

namespace gaugehost {

// Uses the ANSI calls, so the path is taken in the process's code page. A result that does not fit
// in MAX_PATH characters leaves the path as it was.
std::string absolute_path(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(full) : path;
}

bool enter_folder(const std::string& folder, std::string& error) {
  std::string partial;
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/' || folder[i] == '\\') {
      partial = folder.substr(0, i);
      // Creates parents before children, passing over a leading separator's empty prefix and a
      // bare drive such as "C:". GetLastError is reached only after a failed creation, and a
      // folder that exists is no failure.
      if (!partial.empty() && partial.back() != ':' &&
          !CreateDirectoryA(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot create " + partial;
        return false;
      }
    }
  }
  if (!SetCurrentDirectoryA(folder.c_str())) {
    error = "cannot enter " + folder;
    return false;
  }
  return true;
}

bool standard_error_is_terminal() {
  DWORD mode = 0;
  // The mode itself is not used; only whether the handle has one matters.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::function<bool(Host&, Gauge&, const std::string&, int, std::string&)> snapshot_function() {
  return snapshot_gauge;
}

}  // namespace gaugehost
