#include "log_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "recorder/log_format.h"

namespace gaugehost::serve {
namespace {

constexpr std::size_t kBlock = 64 << 10;
// A page's text may not grow past this: a file with no line ends is not a log to page through.
constexpr std::size_t kLongestPage = 16 << 20;
// Offsets of rows kept at most; past this, every other goes and the stride doubles.
constexpr std::size_t kMostRowOffsets = 4096;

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

// The offset after the last line end in [from, to), or `from` if there is none.
std::uint64_t after_last_line(ReadOnlyFile& in, std::uint64_t from, std::uint64_t to) {
  std::uint64_t end = from;
  for_each_line_end(in, from, to, [&](std::uint64_t pos) {
    end = pos + 1;
    return true;
  });
  return end;
}

std::string text_at(ReadOnlyFile& in, std::uint64_t from, std::uint64_t to) {
  std::string text(static_cast<std::size_t>(to - from), '\0');
  text.resize(in.read(from, text.data(), text.size()));
  return text;
}

void add_value(BucketColumn& c, double v) {
  if (!std::isfinite(v)) return;
  if (c.values++ == 0) {
    c = {v, v, v, v, true, 1};
    return;
  }
  if (v < c.low) {
    c.low = v;
    c.low_first = false;  // the lowest now comes after the highest
  }
  if (v > c.high) {
    c.high = v;
    c.low_first = true;
  }
  c.last = v;
}

// Two buckets side by side as one.
OverviewBucket merged(const OverviewBucket& a, const OverviewBucket& b) {
  OverviewBucket m = a;
  m.rows += b.rows;
  m.last_index = b.last_index;
  for (std::size_t i = 0; i < m.columns.size(); ++i) {
    BucketColumn& c = m.columns[i];
    const BucketColumn& later = b.columns[i];
    if (later.values == 0) continue;
    if (c.values == 0) {
      c = later;
      continue;
    }
    // Where the lowest and highest of the two lie decides their order.
    const bool low_later = later.low < c.low;
    const bool high_later = later.high > c.high;
    const bool low_in_a_first = c.low_first;
    c.low = std::min(c.low, later.low);
    c.high = std::max(c.high, later.high);
    if (low_later != high_later) {
      c.low_first = high_later;
    } else if (low_later) {
      c.low_first = later.low_first;
    } else {
      c.low_first = low_in_a_first;
    }
    c.last = later.last;
    c.values += later.values;
  }
  return m;
}

}  // namespace

void LogPages::begin_anew(std::uint64_t generation) {
  generation_ = generation;
  head_.clear();
  count_ = LogCount();
  lines_ = 0;
  stride_ = 1024;
  row_offsets_.clear();
  bucket_rows_ = 1;
  buckets_.clear();
}

// The first line and the header; a row starts after them. False while they are not whole.
bool LogPages::read_head(ReadOnlyFile& in, std::uint64_t size) {
  const std::uint64_t head_end = after_lines(in, 0, std::min<std::uint64_t>(size, kBlock), 2);
  std::string head = text_at(in, 0, head_end);
  if (std::count(head.begin(), head.end(), '\n') < 2) return false;
  std::string why;
  LogData unused;
  if (!read_log(head, unused, why)) {
    count_.problem = why;
    return false;
  }
  head_ = std::move(head);
  count_.counted = head_end;
  return true;
}

void LogPages::take_row(const LogRow& row, std::uint64_t offset) {
  if (count_.rows % stride_ == 0) {
    row_offsets_.push_back(offset);
    if (row_offsets_.size() > kMostRowOffsets) {
      std::vector<std::uint64_t> kept;
      for (std::size_t i = 0; i < row_offsets_.size(); i += 2) kept.push_back(row_offsets_[i]);
      row_offsets_ = std::move(kept);
      stride_ *= 2;
    }
  }
  if (buckets_.empty() || buckets_.back().rows == bucket_rows_) {
    if (buckets_.size() == 2 * kFewestBuckets) {
      std::vector<OverviewBucket> halved;
      for (std::size_t i = 0; i + 1 < buckets_.size(); i += 2) {
        halved.push_back(merged(buckets_[i], buckets_[i + 1]));
      }
      buckets_ = std::move(halved);
      bucket_rows_ *= 2;
    }
    if (buckets_.empty() || buckets_.back().rows == bucket_rows_) {
      OverviewBucket b;
      b.first_row = count_.rows;
      b.first_index = row[0];
      buckets_.push_back(b);
    }
  }
  OverviewBucket& b = buckets_.back();
  ++b.rows;
  b.last_index = row[0];
  for (std::size_t i = 0; i < row.size(); ++i) add_value(b.columns[i], row[i]);
  ++count_.rows;
}

// Whole lines of the log from byte `offset`: rows, the last line, and a blank line after it.
void LogPages::read_lines(const std::string& text, std::uint64_t offset) {
  std::size_t start = 0;
  LogRow row{};
  std::vector<std::string_view> fields;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::uint64_t at = offset + start;
    std::string why;
    if (count_.ended) {
      if (!line.empty()) {
        why = std::string("expected the end of the file after '") + data_log::kLastLine + "'";
      }
    } else if (line == data_log::kLastLine) {
      count_.ended = true;
    } else if (line.empty()) {
      // A blank line may only end the file: the pass waits to see what follows it.
      if (end + 1 == text.size()) return;
      why = "expected a row, not an empty line";
    } else if (parse_log_row(line, fields, row, why)) {
      take_row(row, at);
    }
    if (!why.empty()) {
      // Lines counted as an editor counts them: the first line and the header come first.
      count_.problem = std::string(log_file_name()) + ":" + std::to_string(lines_ + 3) + ": " + why;
      return;
    }
    ++lines_;
    count_.counted = offset + end + 1;
    start = end + 1;
  }
}

LogCount LogPages::follow(const std::string& path, std::uint64_t generation) {
  ReadOnlyFile in(path);
  if (!in) {
    if (count_.exists) begin_anew(generation);
    return count_;
  }
  const std::uint64_t size = in.size();
  if (generation != generation_ || size < count_.counted) begin_anew(generation);
  count_.exists = true;
  count_.bytes = size;
  count_.reading = false;
  if (!count_.problem.empty()) return count_;
  if (head_.empty() && !read_head(in, size)) return count_;
  const std::uint64_t limit = std::min(size, count_.counted + kPassBytes);
  const std::uint64_t end = after_last_line(in, count_.counted, limit);
  if (end == count_.counted && limit < size) {
    count_.problem = "a line of the log is too long to read";
    return count_;
  }
  read_lines(text_at(in, count_.counted, end), count_.counted);
  count_.reading = count_.problem.empty() && limit < size;
  return count_;
}

std::uint64_t LogPages::offset_of_row(ReadOnlyFile& in, std::uint64_t& row) {
  if (row >= count_.rows) {
    row = count_.rows;
    return count_.counted;
  }
  const std::size_t kept = static_cast<std::size_t>(row / stride_);
  const std::uint64_t from = row_offsets_[kept];
  return after_lines(in, from, count_.counted, row - kept * stride_);
}

LogPage LogPages::read(const std::string& path, std::uint64_t generation, std::uint64_t from,
                       std::optional<std::uint64_t> at, std::size_t rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogPage page;
  const LogCount count = follow(path, generation);
  ReadOnlyFile in(path);
  if (!count.exists || !in) return page;
  page.exists = true;
  page.bytes = count.bytes;
  page.problem = count.problem;
  if (head_.empty()) return page;  // begun, without its header yet; or not a log
  const std::uint64_t head_end = head_.size();
  std::uint64_t start = head_end;
  page.first_row = from;
  // The offset only spares finding row `from`: one that no longer begins a row (the log was
  // begun anew since the page before) reads from the row number, as a first page does.
  const bool begins_row = at && (*at == head_end || (*at > head_end && *at <= count.bytes &&
                                                     text_at(in, *at - 1, *at) == "\n"));
  start = begins_row ? *at : offset_of_row(in, page.first_row);
  // The page ends after its last whole line: the recorder may be in the middle of the next.
  const std::uint64_t limit = std::min<std::uint64_t>(count.bytes, start + kLongestPage);
  const std::uint64_t end = after_lines(in, start, limit, rows);
  if (end == start && limit < count.bytes) page.problem = "a line of the log is too long to read";
  page.next = end;
  if (!read_log(head_ + text_at(in, start, end), page.data, page.problem)) {
    page.data.rows.clear();
  }
  page.total = std::max<std::uint64_t>(count.rows, page.first_row + page.data.rows.size());
  // A page after the last line is still a page of a log that ended.
  if (count.ended && page.next >= count.counted) page.data.ended = true;
  return page;
}

LogOverview LogPages::overview(const std::string& path, std::uint64_t generation,
                               std::uint64_t bucket_rows, std::size_t from) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogOverview out;
  out.count = follow(path, generation);
  out.bucket_rows = bucket_rows_;
  out.from = bucket_rows == bucket_rows_ ? std::min(from, buckets_.size()) : 0;
  out.buckets.assign(buckets_.begin() + static_cast<std::ptrdiff_t>(out.from), buckets_.end());
  return out;
}

}  // namespace gaugehost::serve
