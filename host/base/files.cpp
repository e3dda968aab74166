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

// Whatever has a colon as its second character counts, so "C:" and "C:gauge.gau" are absolute too
// and join_path returns them unchanged.
bool is_absolute_path(const std::string& path) {
  if (path.empty()) return false;
  if (is_separator(path[0])) return true;
  return path.size() > 1 && path[1] == ':';  // a Windows drive
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  // A separator at position 0 is the root itself and is kept: "/a" gives "/", where cutting before
  // it would give an empty name.
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only, so "a.tar.gz" gives "a.tar". A dot in first place starts the name
// rather than an extension: ".profile" stays whole, and extension_of gives "" for it.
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
    // Only A to Z are changed, by arithmetic, so the process locale has no say and UTF-8 bytes
    // pass through.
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
  // The first call measures, the second writes. The size is passed explicitly, so no terminator is
  // counted and out has exactly the converted length; a failed measurement gives an empty string.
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
  // Without IGNORE_INSERTS a message holding placeholders such as %1 would ask for arguments, and
  // none are passed. On failure length is 0, and the text falls back to "error" and the code.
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
  // The error_code form does not throw: a path that is missing or cannot be examined is simply no
  // folder, and the open that follows tells the reason.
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

// Shared by both read_file forms. The size is not asked for beforehand but checked after each
// chunk, so a stream of unknown length also stops, at most one 16 KiB chunk past limit. On failure
// out may hold the bytes read so far.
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
    // A short count means either the end or an error, and only ferror tells them apart. A file of
    // exactly 16384 bytes takes a second read, which returns 0.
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

// Lines and cells are searched 16 bytes at a time, and cells found a word of such bits at a time:
// a recording's row is some seventy short cells in about 500 bytes, which a byte-by-byte walk or
// a search call per cell (the C library's memchr, which in msvcrt under Wine is slower still)
// spends many times the bytes' worth on.
namespace {

#if defined(__i386__) && !defined(__SSE2__)
// The 32-bit Windows build runs on processors that all have SSE2, but is not compiled for it
// throughout, whose x87 arithmetic it keeps: only the scanning is.
#define GAUGEHOST_SCAN_TARGET __attribute__((target("sse2")))
#else
#define GAUGEHOST_SCAN_TARGET
#endif

constexpr std::size_t kBlock = 16;

// A bit for each byte, as many bytes as a register's bits: 64 in the native build, 32 in the
// 32-bit one.
using ByteBits = std::uintptr_t;
constexpr std::size_t kWordBytes = sizeof(ByteBits) * 8;

#if defined(__i386__) || defined(__x86_64__)
GAUGEHOST_SCAN_TARGET inline __m128i block_at(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}
GAUGEHOST_SCAN_TARGET inline std::uint32_t bits_of(__m128i matches) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(matches));
}
#endif

// A bit for each of the 16 bytes at bytes that equals c.
GAUGEHOST_SCAN_TARGET inline std::uint32_t matches_at(const char* bytes, char c) {
#if defined(__i386__) || defined(__x86_64__)
  return bits_of(_mm_cmpeq_epi8(block_at(bytes), _mm_set1_epi8(c)));
#else
  std::uint32_t found = 0;
  for (std::size_t i = 0; i < kBlock; ++i) found |= std::uint32_t{bytes[i] == c} << i;
  return found;
#endif
}

// The same for the kWordBytes at bytes.
GAUGEHOST_SCAN_TARGET inline ByteBits word_matches(const char* bytes, char c) {
  ByteBits found = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < kWordBytes / kBlock; ++i) {
    found |= ByteBits{matches_at(bytes + i * kBlock, c)} << (i * kBlock);
  }
  return found;
}

// The bits of the bytes of a word that are in the text: all of them, or those before its end.
inline ByteBits inside_bits(std::size_t left) {
  return left >= kWordBytes ? ~ByteBits{0} : (ByteBits{1} << left) - 1;
}

// The word of text at word, where it ends before end: read whole, or its bytes before end copied
// into tail, so that nothing past end is read.
inline const char* word_or_tail(const char* word, const char* end, char (&tail)[kWordBytes]) {
  const std::size_t left = static_cast<std::size_t>(end - word);
  if (left >= kWordBytes) return word;
  std::memset(tail, 0, kWordBytes);
  std::memcpy(tail, word, left);
  return tail;
}

// The bits set in a word, counted in parallel in its bytes (the C library's count may be a call
// on processors it cannot assume have an instruction for it).
inline std::size_t bits_set(ByteBits bits) {
  constexpr ByteBits kOnes = ~ByteBits{0} / 255;  // 0x0101...
  bits = bits - ((bits >> 1) & (kOnes * 0x55));
  bits = (bits & (kOnes * 0x33)) + ((bits >> 2) & (kOnes * 0x33));
  bits = (bits + (bits >> 4)) & (kOnes * 0x0F);
  return static_cast<std::size_t>((bits * kOnes) >> (kWordBytes - 8));
}

// The first LF from from on, or end, a word at a time: whether the word holds one is asked of its
// blocks at once, where it is only of the word that does. The words are read whole: the buffer
// has bytes past end.
GAUGEHOST_SCAN_TARGET const char* find_line_end(const char* from, const char* end) {
  for (const char* word = from; word < end; word += kWordBytes) {
#if defined(__i386__) || defined(__x86_64__)
    __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kWordBytes / kBlock; ++i) {
      any = _mm_or_si128(any, _mm_cmpeq_epi8(block_at(word + i * kBlock), _mm_set1_epi8('\n')));
    }
    if (bits_of(any) == 0) continue;
#endif
    const ByteBits found =
        word_matches(word, '\n') & inside_bits(static_cast<std::size_t>(end - word));
    if (found != 0) return word + std::countr_zero(found);
  }
  return end;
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
      end_(other.end_),
      block_(other.block_),
      start_(other.start_),
      searched_(other.searched_),
      line_start_(other.line_start_),
      at_end_(other.at_end_),
      line_ended_(other.line_ended_),
      line_(other.line_),
      error_(std::move(other.error_)) {}

// Meant for a fresh reader: the buffer, the line count and a file already held are not reset here.
bool LineReader::open(const std::string& path, std::string& error) {
  path_ = path;
  file_ = open_for_reading(path, error);
  return file_ != nullptr;
}

void LineReader::open_text(const std::string& path, std::string_view text) {
  path_ = path;
  buffer_.assign(text.size() + kReadableAfterLine, '\0');
  std::memcpy(buffer_.data(), text.data(), text.size());
  end_ = text.size();
  at_end_ = true;
}

// Moves the unread bytes to the front and reads the next block after them.
bool LineReader::fill() {
  if (file_ == nullptr) {  // never opened
    at_end_ = true;
    return true;
  }
  const std::size_t kept = end_ - start_;
  if (kept > 0 && start_ > 0) std::memmove(buffer_.data(), buffer_.data() + start_, kept);
  searched_ -= start_;
  start_ = 0;
  line_start_ = 0;
  end_ = kept;
  if (buffer_.size() < end_ + block_ + kReadableAfterLine) {
    buffer_.resize(end_ + block_ + kReadableAfterLine);
  }
  errno = 0;
  const std::size_t n = std::fread(buffer_.data() + end_, 1, block_, file_);
  end_ += n;
  const bool short_read = n < block_;
  block_ = std::min(block_ * 4, kLargestBlock);
  if (short_read) {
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

// Returns false so that a caller can fail and return in one statement.
bool LineReader::fail(const std::string& message) {
  error_ = at_line(message);
  return false;
}

void LineReader::unread() {
  if (line_ == 0 || !error_.empty()) return;
  start_ = line_start_;
  searched_ = start_;
  --line_;
}

bool LineReader::next(std::string_view& line) {
  if (!error_.empty()) return false;
  for (;;) {
    const char* const data = buffer_.data();
    const char* const found = find_line_end(data + std::max(searched_, start_), data + end_);
    const std::size_t stop = static_cast<std::size_t>(found - data);
    const bool ended = stop != end_;
    if (stop - start_ > kLongestLine) {
      error_ = path_ + ":" + std::to_string(line_ + 1) + ": expected a line of at most " +
               std::to_string(kLongestLine) + " bytes";
      return false;
    }
    if (!ended && !at_end_) {
      searched_ = stop;
      if (!fill()) return false;
      continue;
    }
    if (!ended && start_ >= end_) return false;  // the end
    line = std::string_view(data + start_, stop - start_);
    line_start_ = start_;
    line_ended_ = ended;
    start_ = ended ? stop + 1 : stop;
    searched_ = start_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line_ == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    ++line_;
    return true;
  }
}

bool LineReader::next(std::string& line) {
  std::string_view view;
  if (!next(view)) return false;
  line.assign(view);
  return true;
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

// Room for one more field, the fields written so far kept.
[[gnu::noinline]] void grow(std::vector<std::string_view>& fields, std::string_view*& out,
                            std::size_t& room) {
  fields.emplace_back();
  out = fields.data();
  room = fields.size();
}

// The first `most` fields of line between separators into fields, each as trim makes it of its
// first and last byte; how many fields the whole line has. fields keeps its length from the line
// before: the rows of a file have one shape, so that a row's fields are written in place, with
// nothing allocated or filled.
template <typename Trim>
GAUGEHOST_SCAN_TARGET std::size_t split_into(std::string_view line, char separator,
                                             std::size_t most,
                                             std::vector<std::string_view>& fields, Trim trim) {
  std::string_view* out = fields.data();
  std::size_t room = fields.size();
  std::size_t kept = 0;
  std::size_t past = 0;  // separators after the fields wanted
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* field = begin;
  char tail[kWordBytes];
  for (const char* word = begin; word < end; word += kWordBytes) {
    ByteBits found = word_matches(word_or_tail(word, end, tail), separator) &
                     inside_bits(static_cast<std::size_t>(end - word));
    for (; found != 0 && kept < most; found &= found - 1) {
      const char* at = word + std::countr_zero(found);
      if (kept == room) [[unlikely]]
        grow(fields, out, room);
      out[kept++] = trim(field, at);
      field = at + 1;
    }
    if (found != 0) past += bits_set(found);
  }
  const std::size_t count = kept + past + 1;
  if (kept < most) {
    if (kept == room) grow(fields, out, room);
    out[kept++] = trim(field, end);
  }
  fields.resize(kept);
  return count;
}

}  // namespace

std::size_t split_fields(std::string_view line, char separator, std::size_t most,
                         std::vector<std::string_view>& fields) {
  return split_into(line, separator, most, fields, [](const char* first, const char* last) {
    return std::string_view(first, static_cast<std::size_t>(last - first));
  });
}

std::size_t split_cells(std::string_view line, std::vector<std::string_view>& cells,
                        std::size_t most) {
  return split_into(line, ',', most, cells, [](const char* first, const char* last) {
    const std::string_view cell(first, static_cast<std::size_t>(last - first));
    if (first == last || !(may_be_blank(*first) || may_be_blank(last[-1]))) return cell;
    return without_blanks(cell);
  });
}

GAUGEHOST_SCAN_TARGET std::size_t CellStarts::find(std::string_view line, std::size_t most) {
  line_ = line;
  const std::size_t wanted = std::min(most, line.size() + 1);  // a line has no more cells
  if (starts_.size() < wanted + 1) starts_.resize(wanted + 1);
  std::uint32_t* const starts = starts_.data();
  starts[0] = 0;
  std::size_t found_cells = 1;  // the cells whose start is known, the first among them
  std::size_t past = 0;         // commas after the cells wanted
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  char tail[kWordBytes];
  for (const char* word = begin; word < end; word += kWordBytes) {
    ByteBits commas = word_matches(word_or_tail(word, end, tail), ',') &
                      inside_bits(static_cast<std::size_t>(end - word));
    const auto offset = static_cast<std::uint32_t>(word - begin) + 1;
    for (; commas != 0 && found_cells <= wanted; commas &= commas - 1) {
      starts[found_cells++] = offset + static_cast<std::uint32_t>(std::countr_zero(commas));
    }
    if (commas != 0) past += bits_set(commas);
  }
  const std::size_t count = found_cells + past;
  // The end of the last cell found, as the start of the one after it would be.
  if (found_cells <= wanted) starts[found_cells] = static_cast<std::uint32_t>(line.size()) + 1;
  return count;
}

std::string_view CellStarts::without_blanks(std::string_view cell) {
  return gaugehost::without_blanks(cell);
}

namespace {

// The classes of the bytes of a word of text, a bit for each byte.
struct ByteClasses {
  ByteBits comma = 0;
  ByteBits point = 0;
  ByteBits minus = 0;
  ByteBits digit = 0;
};

// The classes of the bytes of a word (those inside the text); false if one is of none of them.
GAUGEHOST_SCAN_TARGET inline bool classes_at(const char* bytes, ByteBits inside,
                                             ByteClasses& classes) {
  ByteBits unknown = 0;
#if defined(__i386__) || defined(__x86_64__)
#pragma GCC unroll 4
  for (std::size_t i = 0; i < kWordBytes / kBlock; ++i) {
    const __m128i x = block_at(bytes + i * kBlock);
    const __m128i comma = _mm_cmpeq_epi8(x, _mm_set1_epi8(','));
    const __m128i point = _mm_cmpeq_epi8(x, _mm_set1_epi8('.'));
    const __m128i minus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    const __m128i above_zero = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(above_zero, _mm_set1_epi8(9)), above_zero);
    const __m128i known = _mm_or_si128(_mm_or_si128(comma, point), _mm_or_si128(minus, digit));
    const std::size_t shift = i * kBlock;
    classes.comma |= ByteBits{bits_of(comma)} << shift;
    classes.point |= ByteBits{bits_of(point)} << shift;
    classes.minus |= ByteBits{bits_of(minus)} << shift;
    unknown |= ByteBits{bits_of(known) ^ 0xFFFF} << shift;
  }
#else
  for (std::size_t j = 0; j < kWordBytes; ++j) {
    const char c = bytes[j];
    const ByteBits bit = ByteBits{1} << j;
    if (c == ',') classes.comma |= bit;
    if (c == '.') classes.point |= bit;
    if (c == '-') classes.minus |= bit;
    if (c != ',' && c != '.' && c != '-' && static_cast<unsigned char>(c - '0') > 9) unknown |= bit;
  }
#endif
  if ((unknown & inside) != 0) return false;
  classes.comma &= inside;
  classes.point &= inside;
  classes.minus &= inside;
  classes.digit = inside & ~(classes.comma | classes.point | classes.minus);
  return true;
}

// The longest cell taken for a plain decimal here (a number of more than 308 digits is out of
// range).
constexpr std::size_t kLongestPlainCell = 255;

}  // namespace

// The line's cells are plain decimals when, byte by byte: every byte is a digit, a point, a minus
// or a comma; a minus comes only first in a cell; a point or a comma comes only after a digit;
// the line ends in a digit; and the digits after a point run to a comma or the end (so that no
// cell has two points). Of these only the last looks further than the byte before: it is found
// by adding the first byte after each point to the bytes that are neither a point nor a comma,
// whose carry runs through them to the next point or comma.
GAUGEHOST_SCAN_TARGET bool plain_decimal_cells(std::string_view line, std::size_t& count) {
  if (line.empty() || static_cast<unsigned char>(line.back() - '0') > 9) return false;
  constexpr unsigned kTop = kWordBytes - 1;
  ByteBits comma_before = 1;  // the line starts as a cell does, after a comma
  ByteBits digit_before = 0;
  ByteBits point_before = 0;
  ByteBits carry = 0;
  std::size_t commas = 0;
  std::size_t cell_start = 0;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  char tail[kWordBytes];
  for (const char* word = begin; word < end; word += kWordBytes) {
    const ByteBits inside = inside_bits(static_cast<std::size_t>(end - word));
    ByteClasses c;
    if (!classes_at(word_or_tail(word, end, tail), inside, c)) return false;
    const ByteBits after_comma = (c.comma << 1) | comma_before;
    const ByteBits after_digit = (c.digit << 1) | digit_before;
    if ((c.minus & ~after_comma) != 0 || ((c.point | c.comma) & ~after_digit) != 0) return false;
    const ByteBits stops = c.point | c.comma;
    const ByteBits after_point = (c.point << 1) | point_before;
    const ByteBits sum = after_point + (~stops & inside);
    const ByteBits next_stops = sum + carry;
    carry = ByteBits{sum < after_point} | ByteBits{next_stops < sum};
    if ((next_stops & c.point) != 0) return false;
    comma_before = c.comma >> kTop;
    digit_before = c.digit >> kTop;
    point_before = c.point >> kTop;
    if (c.comma != 0) {
      const std::size_t at = static_cast<std::size_t>(word - begin);
      if (at + std::countr_zero(c.comma) - cell_start > kLongestPlainCell) return false;
      commas += bits_set(c.comma);
      const std::size_t last = kTop - static_cast<std::size_t>(std::countl_zero(c.comma));
      cell_start = at + last + 1;
      // A cell between two commas of this word is shorter than the word.
    }
  }
  if (line.size() - cell_start > kLongestPlainCell) return false;
  count = commas + 1;
  return true;
}

std::string quoted_start(std::string_view text) {
  constexpr std::size_t kLongestQuote = 80;
  // Exactly 80 bytes stay whole; 81 become the first 80 and three dots.
  if (text.size() <= kLongestQuote) return std::string(text);
  return std::string(text.substr(0, kLongestQuote)) + "...";
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

// Both error stores are emptied before a write or close, so that write_reason() cannot report a
// code left by some earlier call.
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
    // If the folder itself cannot be examined, exists() gives false and the open below supplies
    // the system's reason.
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
  // No check is needed here: keep() reports a failed write and then leaves the target alone.
  file.write(bytes);
  return file.keep(error);
}

}  // namespace gaugehost
