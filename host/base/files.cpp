#include "files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif
#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace gaugehost {

// ---- File names ---------------------------------------------------------------------------------

std::filesystem::path file_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::FILE* open_file(const std::string& path, const char* mode) {
#if defined(_WIN32)
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(file_path(path).c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::FILE* open_to_read(const std::string& path) {
#if defined(_WIN32)
  // The C library opens files without delete sharing, and offers no way to ask for it.
  const HANDLE handle = CreateFileW(file_path(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
      CloseHandle(handle);
    } else if (std::FILE* file = _fdopen(descriptor, "rb")) {
      return file;
    } else {
      _close(descriptor);
    }
  }
  // Refused: the C library's own open tells why, in errno.
#endif
  return open_file(path, "rb");
}

// ---- Paths --------------------------------------------------------------------------------------

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

bool is_absolute_path(const std::string& path) {
  if (path.empty()) return false;
  if (is_separator(path[0])) return true;
  return path.size() > 1 && path[1] == ':';  // a Windows drive
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem_of(const std::string& path) {
  std::string name = file_name_of(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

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

std::string join_path(const std::string& folder, const std::string& path) {
  if (folder.empty() || is_absolute_path(path)) return path;
  if (path.empty()) return folder;
#if defined(_WIN32)
  // A folder written with backslashes alone, as the system writes one (Z:\work\flights), takes
  // the path in its own separator, so that a message shows the whole path one way.
  if (folder.find('/') == std::string::npos && folder.find('\\') != std::string::npos) {
    std::string joined = folder.back() == '\\' ? folder + path : folder + "\\" + path;
    std::replace(joined.begin() + static_cast<std::ptrdiff_t>(folder.size()), joined.end(), '/',
                 '\\');
    return joined;
  }
#endif
  return is_separator(folder.back()) ? folder + path : folder + "/" + path;
}

// ---- Reading ------------------------------------------------------------------------------------

std::string system_reason() { return std::strerror(errno); }

#if defined(_WIN32)
std::string utf8_of_wide(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(length > 0 ? length : 0, '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  }
  return out;
}

std::string windows_error_text(unsigned long code) {
  wchar_t text[512] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr);
  std::string reason = utf8_of_wide(std::wstring(text, length));
  // The system's text ends in a full stop and a line end.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(code) : reason;
}
#endif

bool is_folder(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(file_path(path), ignored);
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
  std::FILE* file = open_to_read(path);
  if (file == nullptr) error = "cannot read " + path + ": " + system_reason();
  return file;
}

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

// ---- Scanning a line in blocks ----

// Lines and cells are searched 16 bytes at a time: a recording's row is some seventy short cells
// in about 560 bytes, which a byte-by-byte walk or a search call per cell (the C library's memchr,
// which in msvcrt under Wine is slower still) spends many times the bytes' worth on.
namespace {

#if defined(__i386__) && !defined(__SSE2__)
// The 32-bit Windows build runs on processors that all have SSE2, but is not compiled for it
// throughout, whose x87 arithmetic it keeps: only the scanning is.
#define GAUGEHOST_SCAN_TARGET __attribute__((target("sse2")))
#else
#define GAUGEHOST_SCAN_TARGET
#endif

constexpr std::size_t kBlock = 16;

// A bit for each of the 16 bytes at bytes that equals c.
GAUGEHOST_SCAN_TARGET inline std::uint32_t matches_at(const char* bytes, char c) {
#if defined(__i386__) || defined(__x86_64__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
#else
  std::uint32_t found = 0;
  for (std::size_t i = 0; i < kBlock; ++i) found |= std::uint32_t{bytes[i] == c} << i;
  return found;
#endif
}

// The same for the block at block, which ends early where end comes first: nothing past end is
// read.
GAUGEHOST_SCAN_TARGET inline std::uint32_t matches_in_block(const char* block, const char* end,
                                                            char c) {
  const std::size_t left = static_cast<std::size_t>(end - block);
  if (left >= kBlock) return matches_at(block, c);
  char tail[kBlock] = {};
  std::memcpy(tail, block, left);
  return matches_at(tail, c) & ((std::uint32_t{1} << left) - 1);
}

// The first c from from on, or end.
GAUGEHOST_SCAN_TARGET const char* find_byte(const char* from, const char* end, char c) {
  for (const char* block = from; block < end; block += kBlock) {
    if (const std::uint32_t found = matches_in_block(block, end, c)) {
      return block + std::countr_zero(found);
    }
  }
  return end;
}

// The bits set in a block's mask (the C library's may be a call on processors it cannot assume
// have an instruction for it).
inline std::size_t bits_set(std::uint32_t mask) {
  mask = mask - ((mask >> 1) & 0x5555);
  mask = (mask & 0x3333) + ((mask >> 2) & 0x3333);
  mask = (mask + (mask >> 4)) & 0x0F0F;
  return (mask + (mask >> 8)) & 0x1F;
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (file_ != nullptr) std::fclose(file_);
}

namespace {

// fseek and ftell with 64-bit offsets, which a 32-bit long of Windows does not hold.
bool seek_to(std::FILE* file, std::uint64_t offset, int whence) {
#if defined(_WIN32)
  return _fseeki64(file, static_cast<__int64>(offset), whence) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

std::int64_t offset_now(std::FILE* file) {
#if defined(_WIN32)
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

}  // namespace

std::uint64_t ReadOnlyFile::size() {
  if (file_ == nullptr || !seek_to(file_, 0, SEEK_END)) return 0;
  const std::int64_t end = offset_now(file_);
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

std::size_t ReadOnlyFile::read(std::uint64_t offset, char* into, std::size_t n) {
  if (file_ == nullptr || !seek_to(file_, offset, SEEK_SET)) return 0;
  return std::fread(into, 1, n, file_);
}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

LineReader::LineReader(LineReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      start_(other.start_),
      line_start_(other.line_start_),
      at_end_(other.at_end_),
      line_ended_(other.line_ended_),
      line_(other.line_),
      error_(std::move(other.error_)) {}

bool LineReader::open(const std::string& path, std::string& error) {
  path_ = path;
  file_ = open_for_reading(path, error);
  return file_ != nullptr;
}

void LineReader::open_text(const std::string& path, std::string text) {
  path_ = path;
  buffer_ = std::move(text);
  at_end_ = true;
}

bool LineReader::fill() {
  if (file_ == nullptr) {  // never opened
    at_end_ = true;
    return true;
  }
  buffer_.erase(0, start_);
  start_ = 0;
  line_start_ = 0;
  char chunk[1 << 16];
  errno = 0;
  const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_);
  buffer_.append(chunk, n);
  if (n < sizeof chunk) {
    at_end_ = true;
    if (std::ferror(file_)) {
      error_ = path_ + ":" + std::to_string(line_ + 1) + ": cannot read: " + system_reason();
      return false;
    }
  }
  return true;
}

std::string LineReader::at_line(const std::string& message) const {
  return path_ + ":" + std::to_string(std::max(line_, 1)) + ": " + message;
}

bool LineReader::fail(const std::string& message) {
  error_ = at_line(message);
  return false;
}

void LineReader::unread() {
  if (line_ == 0 || !error_.empty()) return;
  start_ = line_start_;
  --line_;
}

bool LineReader::next(std::string& line) {
  if (!error_.empty()) return false;
  for (;;) {
    const char* const data = buffer_.data();
    const char* const found = find_byte(data + start_, data + buffer_.size(), '\n');
    const std::size_t end =
        found != data + buffer_.size() ? static_cast<std::size_t>(found - data) : std::string::npos;
    const std::size_t stop = end != std::string::npos ? end : buffer_.size();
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
    line_start_ = start_;
    line_ended_ = end != std::string::npos;
    start_ = line_ended_ ? stop + 1 : stop;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line_ == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    ++line_;
    return true;
  }
}

GAUGEHOST_SCAN_TARGET std::size_t split_fields(std::string_view line, char separator,
                                               std::size_t most,
                                               std::vector<std::string_view>& fields) {
  // fields keeps its length from the line before: the rows of a file have one shape, so that a
  // row's fields are written in place, with nothing allocated or filled.
  std::string_view* out = fields.data();
  std::size_t room = fields.size();
  std::size_t kept = 0;
  const auto keep = [&](const char* first, const char* last) {
    if (kept == room) {
      fields.emplace_back();
      out = fields.data();
      room = fields.size();
    }
    out[kept++] = std::string_view(first, static_cast<std::size_t>(last - first));
  };
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* field = begin;
  std::size_t separators = 0;
  for (const char* block = begin; block < end; block += kBlock) {
    std::uint32_t found = matches_in_block(block, end, separator);
    for (; found != 0 && kept < most; found &= found - 1) {
      const char* at = block + std::countr_zero(found);
      keep(field, at);
      field = at + 1;
      ++separators;
    }
    separators += bits_set(found);  // past the fields wanted
  }
  if (kept < most) keep(field, end);
  fields.resize(kept);
  return separators + 1;
}

namespace {

// Every blank is a control character or the space, which comes before every character a number
// is written with: one comparison passes over most cells' ends.
bool may_be_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view without_blanks(std::string_view cell) {
  while (!cell.empty() && is_blank(cell.front())) cell.remove_prefix(1);
  while (!cell.empty() && is_blank(cell.back())) cell.remove_suffix(1);
  return cell;
}

}  // namespace

std::size_t split_cells(std::string_view line, std::vector<std::string_view>& cells,
                        std::size_t most) {
  const std::size_t count = split_fields(line, ',', most, cells);
  for (std::string_view& cell : cells) {
    if (!cell.empty() && (may_be_blank(cell.front()) || may_be_blank(cell.back()))) {
      cell = without_blanks(cell);
    }
  }
  return count;
}

std::string quoted_start(std::string_view text) {
  constexpr std::size_t kLongestQuote = 80;
  if (text.size() <= kLongestQuote) return std::string(text);
  return std::string(text.substr(0, kLongestQuote)) + "...";
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

void clear_system_error() {
  errno = 0;
#if defined(_WIN32)
  SetLastError(0);
#endif
}

// Why the last write failed. The Windows C runtime gives errno EINVAL for every system error it
// has no errno of its own for, a full disk among them ("Invalid argument"): there the system's
// own words for the error are taken. A write that the system took only in part, without an error
// of its own, met a disk with room for part of it: a full disk too.
std::string write_reason() {
#if defined(_WIN32)
  if (const DWORD code = GetLastError(); code != 0) return windows_error_text(code);
  if (errno == 0 || errno == EINVAL) return windows_error_text(ERROR_DISK_FULL);
#endif
  return system_reason();
}

}  // namespace

PartialFile::~PartialFile() { drop(); }

void PartialFile::drop() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  buffer_.clear();
  std::error_code ignored;
  std::filesystem::remove(file_path(path_ + ".partial"), ignored);
}

bool PartialFile::open(const std::string& path, std::string& error) {
  drop();
  path_ = path;
  write_reason_.clear();
  if (is_folder(path)) {
    error = "cannot write " + path + ": it is a folder, not a file";
    return false;
  }
  // Whatever is left under the partial name (by a run that died, or a link put there) is
  // removed, never written through: the partial file is this write's own.
  std::error_code leftover;
  std::filesystem::remove(file_path(path + ".partial"), leftover);
  errno = 0;
  file_ = open_file(path + ".partial", "wb");
  if (file_ == nullptr) {
    error = "cannot write " + path + ": " + system_reason();
    return false;
  }
  // The file keeps its own buffer and hands the system whole chunks, each checked: the Windows C
  // runtime's buffer, written at the close, can reach the disk in part with the close reporting
  // success.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void PartialFile::write(std::string_view bytes) {
  if (file_ == nullptr || !write_reason_.empty()) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kChunk) flush();
}

void PartialFile::flush() {
  if (buffer_.empty() || !write_reason_.empty()) return;
  clear_system_error();
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    write_reason_ = write_reason();
  }
  buffer_.clear();
}

bool PartialFile::keep(std::string& error) {
  if (file_ == nullptr) {
    error = "cannot write " + path_ + ": it was never opened";
    return false;
  }
  flush();
  std::string reason = write_reason_;
  clear_system_error();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (reason.empty() && !closed) reason = write_reason();
  const std::string partial = path_ + ".partial";
  std::error_code failed;
  if (reason.empty()) std::filesystem::rename(file_path(partial), file_path(path_), failed);
  if (reason.empty() && failed) reason = failed.message();
  if (reason.empty()) return true;
  std::error_code ignored;
  std::filesystem::remove(file_path(partial), ignored);
  error = "cannot write " + path_ + ": " + reason;
  return false;
}

bool can_create_file_in(const std::string& folder, std::string& reason) {
  // A name no other file there is likely to have; one that is taken is passed over, never opened.
  std::error_code unknown;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string probe =
        join_path(folder, ".gaugehost-probe-" + std::to_string(attempt) + ".tmp");
    if (std::filesystem::exists(file_path(probe), unknown)) continue;
    errno = 0;
    std::FILE* file = open_file(probe, "wb");
    if (file == nullptr) {
      reason = system_reason();
      return false;
    }
    std::fclose(file);
    std::filesystem::remove(file_path(probe), unknown);
    return true;
  }
  reason = "every probe name is taken";
  return false;
}

bool replace_file(const std::string& path, const std::string& bytes, std::string& error) {
  PartialFile file;
  if (!file.open(path, error)) return false;
  file.write(bytes);
  return file.keep(error);
}

}  // namespace gaugehost
