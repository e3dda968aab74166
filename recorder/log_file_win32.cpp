// The data log's file on Windows, through msvcrt's descriptors in binary mode, so that a line
// (its CR LF written by the recorder) goes to the file in one WriteFile whatever its length; text
// mode would pass it on in pieces of the CRT's translation buffer. A log is created under
// data_log::kFileName exclusively. A log that another recorder has open can be neither moved nor
// removed (msvcrt opens files without delete sharing): a start meeting one is refused.

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "recorder/log_file.h"
#include "recorder/log_format.h"

namespace corvane {

namespace {

// Tries before a start gives up when other recorders keep taking the name in between.
constexpr int kAttempts = 100;

// Takes whatever is under the log's name away: kept under the first free kept name if it is a
// log, removed if it is empty. False if it cannot be, or if it is not a plain file (a folder, or
// a reparse point such as a link, which nothing is written through).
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

}  // namespace

int start_log(const char* head, std::size_t length) {
  int file = -1;
  for (int i = 0; i < kAttempts && file < 0; ++i) {
    if (!keep_previous_log()) return -1;
    file = _open(data_log::kFileName, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    if (file < 0 && errno != EEXIST) return -1;
  }
  if (file < 0) return -1;
  if (write_whole(file, head, length)) return file;
  // Left empty, as a file that took nothing: removing it by name once closed could remove
  // another recorder's log.
  _chsize(file, 0);
  _close(file);
  return -1;
}

bool write_whole(int file, const char* text, std::size_t length) {
  return _write(file, text, static_cast<unsigned>(length)) == static_cast<int>(length);
}

bool cut_back(int file, long length) { return _chsize(file, length) == 0; }

void close_log(int file) { _close(file); }

}  // namespace corvane
