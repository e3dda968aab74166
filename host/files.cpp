/*
 * Splits and joins paths as text, reads files whole or line by line, and replaces files in one
 * step. Both ways of reading open the file through open_for_reading, so a folder and a failed open
 * are reported alike. LineReader keeps unread text in buffer_ from start_ on: next cuts a line
 * from it and calls fill only when no line end is left and the input has more to give. Text handed
 * over in memory takes the same path, with the end already reached. Failures come back as false
 * with a reason in words.
 */
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace gaugehost {

// ---- Paths --------------------------------------------------------------------------------------

namespace {

// Both slashes count on every platform, so a path written on Windows splits the same way
// elsewhere.
bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

// A purely textual test that does not touch the disk. A colon in second place is enough, so "C:x"
// counts as absolute too.
bool is_absolute_path(const std::string& path) {
  if (path.empty()) return false;
  if (is_separator(path[0])) return true;
  return path.size() > 1 && path[1] == ':';  // a Windows drive
}

// A bare name gives "." so that the result can always be used as a folder. A separator in first
// place is kept: "/a" gives "/", while "a/b" gives "a".
std::string folder_of(const std::string& path) {
  const std::size_t slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the last dot counts, so "a.tar.gz" gives "a.tar". A dot in first place starts a name rather
// than an extension: ".profile" stays whole, and extension_of gives "" for it.
std::string stem_of(const std::string& path) {
  std::string name = file_name_of(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The result includes its dot and is in lower case, so "X.BMP" gives ".bmp". Only A to Z are
// changed, which keeps the result independent of the locale.
std::string extension_of(const std::string& path) {
  const std::string name = file_name_of(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// An absolute path wins over the folder. A separator is added only where the folder does not end
// in one: "a" and "b" give "a/b", "a/" and "b" give "a/b" as well.
std::string join_path(const std::string& folder, const std::string& path) {
  if (folder.empty() || is_absolute_path(path)) return path;
  if (path.empty()) return folder;
  return is_separator(folder.back()) ? folder + path : folder + "/" + path;
}

// ---- Reading ------------------------------------------------------------------------------------

std::string system_reason() { return std::strerror(errno); }

// Taking an error code keeps is_directory from throwing; a path that is missing or cannot be
// examined counts as no folder.
bool is_folder(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(std::filesystem::path(path), ignored);
}

namespace {

// Opens path for reading, refusing a folder with a reason of its own: the C libraries either
// open a folder and then read nothing, or refuse it as a matter of access rights.
std::FILE* open_for_reading(const std::string& path, std::string& error) {
  if (is_folder(path)) {
    error = "cannot read " + path + ": it is a folder, not a file";
    return nullptr;
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) error = "cannot read " + path + ": " + system_reason();
  return file;
}

// Appends 16 KiB at a time until a short read, which means either the end or an error. The size is
// checked after each chunk, so out never grows past limit by more than one chunk. After a failure
// out still holds what was read so far, so callers must go by the result.
template <typename Bytes>
bool read_whole_file(const std::string& path, Bytes& out, std::string& error, std::size_t limit) {
  std::FILE* file = open_for_reading(path, error);
  if (file == nullptr) return false;
  out.clear();
  char chunk[1 << 14];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
    out.insert(out.end(), chunk, chunk + n);
    if (out.size() > limit) {
      error = "cannot read " + path + ": it is larger than " + std::to_string(limit >> 20) + " MiB";
      ok = false;
      break;
    }
    // Only ferror tells a failed read from the end of the file, since fread comes back short for
    // both.
    if (n < sizeof chunk) {
      if (std::ferror(file)) {
        error = "cannot read " + path + ": " + system_reason();
        ok = false;
      }
      break;
    }
  }
  std::fclose(file);
  return ok;
}

}  // namespace

bool read_file(const std::string& path, std::vector<std::uint8_t>& out, std::string& error,
               std::size_t limit) {
  return read_whole_file(path, out, error, limit);
}

bool read_file(const std::string& path, std::string& out, std::string& error, std::size_t limit) {
  return read_whole_file(path, out, error, limit);
}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LineReader::open(const std::string& path, std::string& error) {
  path_ = path;
  file_ = open_for_reading(path, error);
  return file_ != nullptr;
}

// With at_end_ set from the start, next never asks fill for more and takes the text as all there
// is.
void LineReader::open_text(const std::string& path, std::string text) {
  path_ = path;
  buffer_ = std::move(text);
  at_end_ = true;
}

// Drops the lines already given out, then appends up to 64 KiB. Afterwards start_ is 0 again, so
// positions found in buffer_ before the call no longer hold, and next searches anew.
bool LineReader::fill() {
  if (file_ == nullptr) {  // never opened
    at_end_ = true;
    return true;
  }
  buffer_.erase(0, start_);
  start_ = 0;
  char chunk[1 << 16];
  errno = 0;
  const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_);
  buffer_.append(chunk, n);
  if (n < sizeof chunk) {
    at_end_ = true;
    if (std::ferror(file_)) {
      // line_ counts finished lines, so the one being read when the error came is line_ + 1.
      error_ = path_ + ":" + std::to_string(line_ + 1) + ": cannot read: " + system_reason();
      return false;
    }
  }
  return true;
}

std::string LineReader::at_line(const std::string& message) const {
  return path_ + ":" + std::to_string(std::max(line_, 1)) + ": " + message;
}

// Gives the next line without its line end; false means the end or an error, which error() tells
// apart. "a\nb" gives "a" and "b", and a final line end brings no empty line after it. An error
// stays: later calls fail at once.
bool LineReader::next(std::string& line) {
  if (!error_.empty()) return false;
  for (;;) {
    const std::size_t end = buffer_.find('\n', start_);
    const std::size_t stop = end != std::string::npos ? end : buffer_.size();
    // Checked before more is read, so input without line ends cannot fill the memory: the buffer
    // stops growing at most one chunk past the limit.
    if (stop - start_ > kLongestLine) {
      error_ = path_ + ":" + std::to_string(line_ + 1) + ": expected a line of at most " +
               std::to_string(kLongestLine) + " bytes";
      return false;
    }
    if (end == std::string::npos && !at_end_) {
      if (!fill()) return false;
      continue;
    }
    if (end == std::string::npos && start_ >= buffer_.size()) return false;  // the end
    line.assign(buffer_, start_, stop - start_);
    line_ended_ = end != std::string::npos;
    start_ = line_ended_ ? stop + 1 : stop;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A UTF-8 byte order mark would otherwise become part of the first column's name.
    if (line_ == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    ++line_;
    return true;
  }
}

// ---- Writing ------------------------------------------------------------------------------------

bool replace_file(const std::string& path, const std::string& bytes, std::string& error) {
  if (is_folder(path)) {
    error = "cannot write " + path + ": it is a folder, not a file";
    return false;
  }
  // The partial file lies beside the target, so the rename stays within one file system and the
  // old contents remain in place until the new ones are complete.
  const std::string partial = path + ".partial";
  // Whatever is left under the partial name (by a run that died, or a link put there) is
  // removed, never written through: the partial file is this write's own.
  std::error_code leftover;
  std::filesystem::remove(partial, leftover);
  errno = 0;
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write " + path + ": " + system_reason();
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Taken before fclose, which may change errno.
  const std::string write_reason = written ? "" : system_reason();
  // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
  // close.
  const bool closed = std::fclose(file) == 0;
  std::error_code failed;
  if (written && closed) std::filesystem::rename(partial, path, failed);
  if (!written || !closed || failed) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    error = "cannot write " + path + ": " +
            (!written  ? write_reason
             : !closed ? system_reason()
                       : failed.message());
    return false;
  }
  return true;
}

}  // namespace gaugehost
