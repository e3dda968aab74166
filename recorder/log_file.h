// The data log's file: starting a new one safely, writing a line in one call, and cutting it back.
// The platform's part of the recorder: log_file_native.cpp (POSIX), log_file_win32.cpp (msvcrt
// and kernel32).

#pragma once

#include <cstddef>
#include <cstring>

#include "frame/text.h"
#include "recorder/log_format.h"

namespace corvane {

// The line end the log's lines are written with: the platform's own.
#if defined(_WIN32)
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif
inline constexpr std::size_t kLineEndLength = sizeof kLineEnd - 1;

// Starts a new log under data_log::kFileName holding head (its first lines), and returns its file
// descriptor; -1 if it cannot start. A log a previous recording left under that name is kept
// under the first free name of data_log::kKeptFileFormat (an empty one is removed), so that no
// recording destroys another, and the new file is made under a name of this recorder's own and
// moved to the log's name once it holds its head, never over a file there: recorders starting in
// the same folder at once neither replace, truncate nor share each other's files, and one that
// records on while another starts goes on in its kept file.
//
// The start is refused, leaving the folder as it was, when the name holds something other than
// a plain file (a folder, a link, a pipe, a device: nothing is opened through it), when the
// previous log cannot be kept, or when the new file cannot be created or cannot take head whole.
int start_log(const char* head, std::size_t length);

// Room for a kept name of any 32-bit number: the prefix, a sign and ten digits, the suffix.
constexpr std::size_t kKeptNameRoom = 32;

// The kept name of number n, data_log::kKeptFileFormat of it.
inline void kept_name(char (&name)[kKeptNameRoom], int n) {
  constexpr TextFormat kNumber = text_format(data_log::kKeptFileNumber);
  const std::size_t prefix = std::strlen(data_log::kKeptFilePrefix);
  std::memcpy(name, data_log::kKeptFilePrefix, prefix);
  const int digits = format_number(name + prefix, kKeptNameRoom - prefix, kNumber, n);
  std::strcpy(name + prefix + digits, data_log::kKeptFileSuffix);
}

// Room for a name of a process's own beside the log: data_log.txt, a point, the process's number
// and a counter (each at most a sign and ten digits) with a dash between, a point and a word.
constexpr std::size_t kOwnNameRoom = 64;

// A recorder's own name beside the log, data_log.txt.PROCESS-N.what, for a file that no other
// recorder touches while this one makes it (what is a word of at most 16 letters).
inline void own_name(char (&name)[kOwnNameRoom], int32_t process, int32_t n, const char* what) {
  constexpr TextFormat kNumber = text_format("%d");
  char* p = name;
  const auto add = [&p](const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(p, text, length + 1);
    p += length;
  };
  add(data_log::kFileName);
  add(".");
  p += format_number(p, 12, kNumber, process);
  add("-");
  p += format_number(p, 12, kNumber, n);
  add(".");
  add(what);
}

// Writes text with one call: true if the file took all of it.
bool write_whole(int file, const char* text, std::size_t length);

// Cuts the file back to length bytes; false if the system refuses.
bool cut_back(int file, long length);

void close_log(int file);

}  // namespace corvane
