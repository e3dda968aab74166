/*
 * Asks the system for the running program's own path, keeps everything up to the last separator
 * and appends the file name, so an empty name yields the folder with its trailing separator.
 */
#include "module_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

std::string module_path(const std::string& file_name) {
#if defined(_WIN32)
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + file_name;
#else
  char self[PATH_MAX];
  // readlink adds no terminating zero, so its result bounds the string; -1 on failure gives an
  // empty folder.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder(self, length > 0 ? static_cast<std::size_t>(length) : 0);
  return folder.substr(0, folder.find_last_of('/') + 1) + file_name;
#endif
}
