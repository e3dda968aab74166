// The data log as the chart asks for it, straight from the file, off the host thread: a page of
// rows from a byte offset (where the page before it ended) or from a row number, and an overview
// of the whole log. Neither holds the log in memory or reads it from the start again.
//
// The log is followed in one pass as it grows, at most kPassBytes a request, so that no request
// works longer however large the log: the pass counts the rows, keeps where every stride-th row
// begins (so that a page from a row number is found by reading at most a stride of rows) and
// keeps the overview, the rows in between 1024 and 2048 buckets of 2^k rows, each with the
// first, lowest, highest and last value of every column: about a pixel column of the chart
// each, and the very points the chart keeps of a pixel column when it draws every row, so that
// a peak of one row is never thinned away (as every k-th row would thin it). A log begun anew,
// or shorter than the part already read, is followed again from its start.

#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/base/files.h"
#include "host/charts/log_reader.h"
#include "log_data.h"

namespace gaugehost::serve {

struct LogPage {
  bool exists = false;
  std::uint64_t first_row = 0;  // the row number of the page's first row
  std::uint64_t next = 0;       // the byte offset where the next page starts
  std::uint64_t bytes = 0;      // the file's size when it was read
  std::uint64_t total = 0;      // rows in the log, as far as it is counted
  LogData data;                 // the page's rows; columns and units of the log
  std::string problem;          // why the page holds no rows, where that is not the log's end
};

// A column over a bucket of rows: the first, lowest, highest and last of its values that are
// numbers, the lowest and highest in the order they came. No value there: `values` is 0.
struct BucketColumn {
  double first = 0;
  double low = 0;
  double high = 0;
  double last = 0;
  bool low_first = true;
  std::uint64_t values = 0;
};

struct OverviewBucket {
  std::uint64_t first_row = 0;
  std::uint64_t rows = 0;
  double first_index = 0;  // the index column of its first and last rows
  double last_index = 0;
  std::array<BucketColumn, data_log::kColumnCount> columns{};
};

// How far the pass has read the log, and what it found.
struct LogCount {
  bool exists = false;
  std::uint64_t bytes = 0;    // the file's size
  std::uint64_t counted = 0;  // the byte after the last line read
  bool reading = false;       // the pass has whole lines still to read
  std::uint64_t rows = 0;
  bool ended = false;   // the last line read is the log's last line
  std::string problem;  // a line that is not a row, where the pass stopped
};

struct LogOverview {
  LogCount count;
  std::uint64_t bucket_rows = 1;
  std::size_t from = 0;  // the first bucket given
  std::vector<OverviewBucket> buckets;
};

class LogPages {
 public:
  static constexpr std::uint64_t kPassBytes = 8 << 20;
  static constexpr std::size_t kFewestBuckets = 1024;  // up to twice as many

  // A page of at most `rows` rows of the log at path, from row `from`, or from where the rows
  // counted end if there are fewer. `at`, the `next` of the page before, spares finding that row
  // when it still begins one (`first_row` is then `from`).
  LogPage read(const std::string& path, std::uint64_t generation, std::uint64_t from,
               std::optional<std::uint64_t> at, std::size_t rows);

  // The overview from bucket `from` on, if the caller holds buckets of `bucket_rows` rows (a
  // bucket may have grown since); all of it otherwise.
  LogOverview overview(const std::string& path, std::uint64_t generation, std::uint64_t bucket_rows,
                       std::size_t from);

 private:
  // The pass, a step further (under the lock).
  LogCount follow(const std::string& path, std::uint64_t generation);
  void begin_anew(std::uint64_t generation);
  bool read_head(ReadOnlyFile& in, std::uint64_t size);
  void read_lines(const std::string& text, std::uint64_t offset);
  void take_row(const LogRow& row, std::uint64_t offset);
  // The byte offset of row `row`, found from the nearest kept offset before it; where the rows
  // counted end if there are fewer, and `row` is then set to their number.
  std::uint64_t offset_of_row(ReadOnlyFile& in, std::uint64_t& row);

  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::string head_;  // the first line and the header, as read
  LogCount count_;
  std::uint64_t lines_ = 0;  // after the head, as far as read
  std::uint64_t stride_ = 1024;
  std::vector<std::uint64_t> row_offsets_;  // of rows 0, stride, 2 stride, ...
  std::uint64_t bucket_rows_ = 1;
  std::vector<OverviewBucket> buckets_;
};

}  // namespace gaugehost::serve
