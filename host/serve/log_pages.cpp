#include "log_pages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/base/files.h"
#include "recorder/log_format.h"

namespace gaugehost::serve {
namespace {

constexpr std::size_t kBlock = 64 << 10;
// A page's text may not grow past this: a file with no line ends is not a log to page through.
constexpr std::size_t kLongestPage = 16 << 20;

// Calls each(pos) for the offset of every '\n' in [from, to); stops early when each returns false.
// Returns false if the file could not be read to `to`.
template <class Each>
bool for_each_line_end(ReadOnlyFile& in, std::uint64_t from, std::uint64_t to, Each each) {
  std::vector<char> block(kBlock);
  for (std::uint64_t pos = from; pos < to;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, to - pos));
    const std::size_t got = in.read(pos, block.data(), want);
    if (got == 0) return false;
    for (const char* p = block.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', block.data() + got - p))) != nullptr;
         ++p) {
      if (!each(pos + static_cast<std::uint64_t>(p - block.data()))) return true;
    }
    pos += static_cast<std::uint64_t>(got);
  }
  return true;
}

// The offset after the n-th line end at or after `from`; if there are fewer before `to`, after
// the last of them (`from` if none).
std::uint64_t after_lines(ReadOnlyFile& in, std::uint64_t from, std::uint64_t to, std::uint64_t n) {
  std::uint64_t end = from;
  std::uint64_t seen = 0;
  if (n == 0) return from;
  for_each_line_end(in, from, to, [&](std::uint64_t pos) {
    end = pos + 1;
    return ++seen < n;
  });
  return end;
}

std::string text_at(ReadOnlyFile& in, std::uint64_t from, std::uint64_t to) {
  std::string text(static_cast<std::size_t>(to - from), '\0');
  text.resize(in.read(from, text.data(), text.size()));
  return text;
}

bool is_last_line(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line == data_log::kLastLine;
}

}  // namespace

std::optional<LogPage> LogPages::read(const std::string& path, std::uint64_t generation,
                                      std::uint64_t from, std::optional<std::uint64_t> at,
                                      std::size_t rows, std::string& error) {
  LogPage page;
  ReadOnlyFile in(path);
  if (!in) return page;
  const std::uint64_t size = in.size();
  page.exists = true;
  page.bytes = size;
  // The first line and the header; a row starts after them.
  const std::uint64_t head_end = after_lines(in, 0, size, 2);
  const std::string head = text_at(in, 0, head_end);
  std::uint64_t start = head_end;
  if (at) {
    const bool begins_row =
        *at == head_end || (*at > head_end && *at <= size && text_at(in, *at - 1, *at) == "\n");
    if (!begins_row) {
      error = "expected at: the offset where a row of the log begins (the next of a page)";
      return std::nullopt;
    }
    start = *at;
  } else {
    start = after_lines(in, head_end, size, from);
  }
  page.first_row = from;
  // The page ends after its last whole line: the recorder may be in the middle of the next.
  const std::uint64_t limit = std::min<std::uint64_t>(size, start + kLongestPage);
  const std::uint64_t end = after_lines(in, start, limit, rows);
  if (end == start && limit < size) page.problem = "a line of the log is too long to read";
  page.next = end;
  if (!Session::read_log(head + text_at(in, start, end), page.data, page.problem)) {
    page.data.rows.clear();
  }
  const Count count = count_rows(in, generation, head_end, size);
  page.total = std::max<std::uint64_t>(count.rows, page.first_row + page.data.rows.size());
  // A page after the last line is still a page of a log that ended.
  if (count.ended && page.next >= count.end) page.data.ended = true;
  return page;
}

LogPages::Count LogPages::count_rows(ReadOnlyFile& in, std::uint64_t generation,
                                     std::uint64_t head_end, std::uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation != generation_ || size < counted_to_ || counted_to_ < head_end) {
    generation_ = generation;
    counted_to_ = head_end;
    lines_ = 0;
    ends_ = false;
  }
  if (counted_to_ < size) {
    std::uint64_t line_start = counted_to_;
    std::uint64_t last_line_start = counted_to_;
    std::uint64_t found = 0;
    for_each_line_end(in, counted_to_, size, [&](std::uint64_t pos) {
      last_line_start = line_start;
      line_start = pos + 1;
      ++found;
      return true;
    });
    if (found > 0) {
      lines_ += found;
      counted_to_ = line_start;
      ends_ = is_last_line(text_at(in, last_line_start, counted_to_));
    }
  }
  return {lines_ - (ends_ ? 1 : 0), counted_to_, ends_};
}

}  // namespace gaugehost::serve
