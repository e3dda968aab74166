// The data log's file on Windows, through msvcrt's descriptors in binary mode, so that a line
// (its CR LF written by the recorder) goes to the file in one WriteFile whatever its length; text
// mode would pass it on in pieces of the CRT's translation buffer.
//
// A new log is written under a name of the recorder's own and moved to data_log::kFileName only
// once it holds its first lines, so that a log under that name is either some recorder's with its
// head written, or none of theirs. Every log is opened with delete sharing, so that another
// recorder starting beside it can move it to a kept name while it records: it records on there,
// as a POSIX descriptor follows its file. Every move is one that cannot replace a file.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "recorder/log_file.h"
#include "recorder/log_format.h"

namespace corvane {

namespace {

// Tries before a start gives up when other recorders keep taking the name in between.
constexpr int kAttempts = 100;

// Takes whatever is under the log's name away: kept under the first free kept name if it is a
// log, removed if it is empty (every recorder's log has its head when it appears under the name,
// so an empty file is no recorder's). False if it cannot be, or if it is not a plain file (a
// folder, or a reparse point such as a link, which nothing is written through).
bool keep_previous_log() {
  WIN32_FILE_ATTRIBUTE_DATA found;
  if (!GetFileAttributesExA(data_log::kFileName, GetFileExInfoStandard, &found)) {
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  constexpr DWORD kNotAPlainFile =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if ((found.dwFileAttributes & kNotAPlainFile) != 0) return false;
  if (found.nFileSizeHigh == 0 && found.nFileSizeLow == 0) {
    return DeleteFileA(data_log::kFileName) || GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  char name[kKeptNameRoom];
  for (int n = 1; n <= data_log::kMostKeptFiles; ++n) {
    kept_name(name, n);
    if (MoveFileA(data_log::kFileName, name)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // another recorder took it first
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

// Creates a file under a name of this recorder's own, one that no file has; its descriptor, or
// -1. Two copies of the module in one process count their names apart and meet a name taken.
int own_names = 0;
int create_own_log(char (&name)[kOwnNameRoom]) {
  for (int i = 0; i < kAttempts; ++i) {
    own_name(name, static_cast<int32_t>(GetCurrentProcessId()), ++own_names, "new");
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
      CloseHandle(file);
      DeleteFileA(name);
    }
    return descriptor;
  }
  return -1;
}

}  // namespace

int start_log(const char* head, std::size_t length) {
  char fresh[kOwnNameRoom];
  const int file = create_own_log(fresh);
  if (file < 0) return -1;
  if (write_whole(file, head, length)) {
    for (int i = 0; i < kAttempts; ++i) {
      if (!keep_previous_log()) break;
      if (MoveFileA(fresh, data_log::kFileName)) return file;
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
      // Another recorder started in between: its log is kept too, and this one tries again.
    }
  }
  _close(file);
  DeleteFileA(fresh);
  return -1;
}

bool write_whole(int file, const char* text, std::size_t length) {
  return _write(file, text, static_cast<unsigned>(length)) == static_cast<int>(length);
}

bool cut_back(int file, long length) { return _chsize(file, length) == 0; }

void close_log(int file) { _close(file); }

}  // namespace corvane
