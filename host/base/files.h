// Files and paths as the preview host uses them: reading a file whole or line by line, writing
// one whole or not at all, and taking paths apart. Every failure says what failed and why, with
// the operating system's reason.

#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gaugehost {

// ---- File names ---------------------------------------------------------------------------------

// Every file name the host holds is UTF-8, whatever the system. These hand one to the system in
// its own form: Windows takes names as UTF-16, and its narrow calls (fopen, the A functions, and
// std::filesystem::path made from a std::string) would read the bytes in the ANSI code page.
std::filesystem::path file_path(const std::string& utf8);
std::string utf8_of(const std::filesystem::path& path);
// std::fopen of a UTF-8 name (_wfopen on Windows).
std::FILE* open_file(const std::string& path, const char* mode);
// open_file(path, "rb") that stands in nobody's way: on Windows the file is opened with delete
// sharing too, so that the program writing it may move it away or remove it while it is read
// (corvane keeps its log under a new name as it starts the next). nullptr with errno set.
std::FILE* open_to_read(const std::string& path);

// ---- Paths --------------------------------------------------------------------------------------

// Both builds accept '/' and '\' between folders (Windows does; a Windows path given to the
// native build is taken apart the same way).
bool is_absolute_path(const std::string& path);
// The folder part of path, "." if it has none.
std::string folder_of(const std::string& path);
// The last part of path: "corvane.gau" of "build/win32/corvane.gau".
std::string file_name_of(const std::string& path);
// The file name without its extension: "corvane".
std::string stem_of(const std::string& path);
// The extension in lower case, with its dot: ".png"; "" if there is none.
std::string extension_of(const std::string& path);
// path read from folder: path itself if it is absolute. In the Windows build a folder written
// with backslashes alone gives the joined path backslashes alone.
std::string join_path(const std::string& folder, const std::string& path);

// ---- Reading ------------------------------------------------------------------------------------

// The reason of the last failed C library call (errno), as the C library words it.
std::string system_reason();
#if defined(_WIN32)
// A Windows system error code (GetLastError()) in the system's words, as UTF-8, without the full
// stop and line end the system puts after them.
std::string windows_error_text(unsigned long code);
// UTF-16 text of the system as UTF-8 (a lone surrogate becomes U+FFFD).
std::string utf8_of_wide(const std::wstring& wide);
#endif

// Whether path names a folder; a reader refuses one with this reason.
bool is_folder(const std::string& path);

// Reads a whole file of at most limit bytes; false with "cannot read PATH: why".
bool read_file(const std::string& path, std::vector<std::uint8_t>& out, std::string& error,
               std::size_t limit = 64u << 20);
bool read_file(const std::string& path, std::string& out, std::string& error,
               std::size_t limit = 64u << 20);

// Reads a text file line by line, with memory that does not grow with the file: lines end in LF
// or CR LF (neither is part of the line), a UTF-8 byte-order mark before the first line is
// skipped, and a line longer than the limit is refused, so that an endless file without line
// ends (a device) stops at once. The file is read in large blocks, and a line can be had as a
// view into them, without a copy.
class LineReader {
 public:
  static constexpr std::size_t kLongestLine = 1 << 16;

  LineReader() = default;
  ~LineReader();
  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&&) = delete;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens path; false with "cannot read PATH: reason".
  bool open(const std::string& path, std::string& error);
  // Reads text already in memory, under path's name.
  void open_text(const std::string& path, std::string_view text);
  // The next line; false at the end of the file or on a failure, which error() then tells.
  bool next(std::string& line);
  // The same as a view into the reader's blocks, which holds until the next call of next().
  bool next(std::string_view& line);
  // Gives the line last read once more at the next call of next(): for a reader that looks at
  // the first line to learn what kind of file it is, then hands the file to the reader of that
  // kind (a pipe cannot be opened twice).
  void unread();
  // Whether the last line read ended in a line end (false for a last line cut off short).
  bool line_ended() const { return line_ended_; }
  int line_number() const { return line_; }
  const std::string& path() const { return path_; }
  // "PATH:LINE: message" for the line last read (line 1 before any is read).
  std::string at_line(const std::string& message) const;
  // Empty unless reading failed: "PATH:LINE: reason".
  const std::string& error() const { return error_; }
  // Fails the line last read: error() becomes "PATH:LINE: message", and next() reads no more.
  bool fail(const std::string& message);

 private:
  // Bytes past the end of the text that may be read, so that the line end is searched for in
  // whole words (their values are of no meaning).
  static constexpr std::size_t kReadableAfterLine = 64;
  // Read at once: 64 KiB at first, so that a short file costs little, then more each time.
  static constexpr std::size_t kFirstBlock = 1 << 16;
  static constexpr std::size_t kLargestBlock = 1 << 20;
  bool fill();

  std::FILE* file_ = nullptr;
  std::string path_;
  // The bytes read and not yet passed over, from start_ to end_, then kReadableAfterLine more;
  // every byte of it is set, so that no read past a line's end meets undefined memory.
  std::vector<char> buffer_;
  std::size_t end_ = 0;
  std::size_t block_ = kFirstBlock;
  std::size_t start_ = 0;       // of the unread part of buffer_
  std::size_t searched_ = 0;    // no line end from start_ to here
  std::size_t line_start_ = 0;  // of the line last read, in buffer_
  bool at_end_ = false;
  bool line_ended_ = true;
  int line_ = 0;
  std::string error_;
};

// A file read at any offset, opened with open_to_read: false as a bool if it cannot be read.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : file_(open_to_read(path)) {}
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  explicit operator bool() const { return file_ != nullptr; }
  // Its size now, 0 if it cannot be told.
  std::uint64_t size();
  // Up to n bytes from offset into `into`: how many were read, 0 at the end or on a failure.
  std::size_t read(std::uint64_t offset, char* into, std::size_t n);

 private:
  std::FILE* file_;
};

// The fields of a line between separators, as they are (views into line): the first `most` of
// them into fields; returns how many the whole line has, so that a reader that needs only the
// first fields still learns the count.
std::size_t split_fields(std::string_view line, char separator, std::size_t most,
                         std::vector<std::string_view>& fields);

// The comma-separated cells of a line, each without the blanks around it (views into line): the
// first `most` of them; returns how many the whole line has.
std::size_t split_cells(std::string_view line, std::vector<std::string_view>& cells,
                        std::size_t most = static_cast<std::size_t>(-1));

// A comma-separated line's cells found by where they start, for a reader that takes some of the
// many cells of each row (a recording's): only the commas' places are kept, and a cell is cut
// out of the line when it is asked for.
class CellStarts {
 public:
  // Finds the first `most` cells of line, which must outlive the cells taken from it; returns
  // how many cells the whole line has.
  std::size_t find(std::string_view line, std::size_t most);
  // Cell i of those found, without the blanks around it.
  std::string_view cell(std::size_t i) const {
    const std::uint32_t start = starts_[i];
    const std::string_view cell(line_.data() + start, starts_[i + 1] - 1 - start);
    // Every blank is a control character or the space, which comes before every character a
    // number is written with: one comparison passes over most cells' ends.
    if (cell.empty() || (static_cast<unsigned char>(cell.front()) > ' ' &&
                         static_cast<unsigned char>(cell.back()) > ' ')) {
      return cell;
    }
    return without_blanks(cell);
  }

 private:
  static std::string_view without_blanks(std::string_view cell);

  std::string_view line_;
  // starts_[i]: where cell i starts; each cell ends one byte before the next starts, the last
  // found at the end of the line or at the comma after it.
  std::vector<std::uint32_t> starts_;
};

// Whether every cell of a comma-separated line is a plain decimal, -ddd.ddd, shorter than 256
// bytes and without blanks: a recording's usual row, each of whose cells parse_number then takes
// for a finite number. Found from the classes of the line's bytes, without reading a cell; count
// is then the number of cells.
bool plain_decimal_cells(std::string_view line, std::size_t& count);

// A text for quoting in a message: the text itself, or its first 80 bytes and "..." when it is
// longer, so that a message about a long line does not repeat the whole line.
std::string quoted_start(std::string_view text);

// ---- Writing ------------------------------------------------------------------------------------

// A file written whole or not at all: written into PATH.partial beside it, which keep() moves into
// its place once every byte is written; dropped if it is never kept.
class PartialFile {
 public:
  PartialFile() = default;
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Starts the file; false with "cannot write PATH: reason".
  bool open(const std::string& path, std::string& error);
  // Appends bytes, handed to the system in chunks; a failure is kept for keep() to tell, and no
  // more is written.
  void write(std::string_view bytes);
  bool failed() const { return !write_reason_.empty(); }
  // Closes the file and moves it into its place; false with "cannot write PATH: reason", the
  // partial file then removed.
  bool keep(std::string& error);

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  void drop();
  void flush();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string buffer_;        // bytes not yet handed to the system
  std::string write_reason_;  // of the first failed write
};

// Whether a file can be created in folder, found by creating one there and removing it: mode bits
// do not tell (root writes where they forbid it, a read-only file system refuses what they allow).
// False with the system's reason.
bool can_create_file_in(const std::string& folder, std::string& reason);

// Writes bytes to path whole or not at all.
bool replace_file(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace gaugehost
