// Windows build: Win32 folders, by their UTF-16 names; snapshots through the GDI renderer.

#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <shellapi.h>

#include "host/base/files.h"
#include "host/render/render.h"
#include "platform.h"

namespace gaugehost {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Falls back to main's own arguments, in the ANSI code page, if the command line cannot be
  // split.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(utf8_of_wide(wide[i]));
  // The array and its strings are one block, freed only after every argument has been copied to
  // UTF-8.
  LocalFree(wide);
  return args;
}

std::string absolute_path(const std::string& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(file_path(path).c_str(), MAX_PATH, full, nullptr);
  // The length returned is 0 on failure and, when the buffer is too small, the size needed; in
  // both cases path is returned as given.
  return length > 0 && length < MAX_PATH ? utf8_of_wide(std::wstring(full, length)) : path;
}

bool enter_folder(const std::string& folder, std::string& error) {
  // Running i up to size() itself takes in the last folder too. "C:\a\b" yields "C:", which is
  // skipped because a drive cannot be created, then "C:\a" and "C:\a\b".
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/' || folder[i] == '\\') {
      const std::string partial = folder.substr(0, i);
      if (!partial.empty() && partial.back() != ':' &&
          !CreateDirectoryW(file_path(partial).c_str(), nullptr) &&
          GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot create " + partial + ": " + last_system_error();
        return false;
      }
    }
  }
  if (!SetCurrentDirectoryW(file_path(folder).c_str())) {
    error = "cannot enter " + folder + ": " + last_system_error();
    return false;
  }
  return true;
}

bool standard_error_is_terminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so output redirected to a file or pipe gives
  // false.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool standard_output_shows_colours() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode) == 0) return false;
  // The new flag is added to the mode just read, so the console's other output settings stay on.
  return SetConsoleOutputCP(CP_UTF8) != 0 &&
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool system_random(void* out, std::size_t size, std::string& error) {
  // With the system-preferred flag the algorithm handle must be null. Failure comes back as the
  // status itself, not through GetLastError, so the message carries the number.
  const NTSTATUS status = BCryptGenRandom(
      nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) {
    error = "the system's random source failed: status " + std::to_string(status);
    return false;
  }
  return true;
}

// Call it right after the failure: a later system call on this thread may replace the code.
std::string last_system_error() { return windows_error_text(GetLastError()); }

SnapshotFunction snapshot_function() { return snapshot_gauge; }

}  // namespace gaugehost
