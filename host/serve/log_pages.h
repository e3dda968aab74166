// The data log read a page at a time, straight from the file: a page starts at a byte offset
// (where the page before it ended) and holds at most a page's rows, so no answer holds the whole
// log in memory or reads it from the start again. The count of rows so far is kept and grows
// with the log, reading only what was appended since it was last counted.

#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "host/base/files.h"
#include "session.h"

namespace gaugehost::serve {

struct LogPage {
  bool exists = false;
  std::uint64_t first_row = 0;  // the row number of the page's first row
  std::uint64_t next = 0;       // the byte offset where the next page starts
  std::uint64_t bytes = 0;      // the file's size when it was read
  std::uint64_t total = 0;      // rows in the log, counted to `bytes`
  LogData data;                 // the page's rows; columns and units of the log
  std::string problem;          // why the page holds no rows, where that is not the log's end
};

class LogPages {
 public:
  // A page of at most `rows` rows of the log at path. With `at`, it starts at that byte offset,
  // which must begin a row (`first_row` is then `from`); without, at row `from`.
  // Returns nothing (with error) when `at` is not where a row begins.
  std::optional<LogPage> read(const std::string& path, std::uint64_t generation, std::uint64_t from,
                              std::optional<std::uint64_t> at, std::size_t rows,
                              std::string& error);

 private:
  struct Count {
    std::uint64_t rows = 0;
    std::uint64_t end = 0;  // the byte after the last whole line
    bool ended = false;     // whether that line is the log's last line
  };
  Count count_rows(ReadOnlyFile& in, std::uint64_t generation, std::uint64_t head_end,
                   std::uint64_t size);

  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::uint64_t counted_to_ = 0;  // the byte after the last whole line counted
  std::uint64_t lines_ = 0;       // whole lines after the head, the last line included
  bool ends_ = false;             // whether the last line counted is the log's last line
};

}  // namespace gaugehost::serve
