// Reading corvane's data log back (recorder/log_format.h defines it): the first line, the header
// line, rows of tab-separated numbers, one a column padded with spaces, and the last line unless
// the recording was cut off. Lines end in CR LF or LF. A log is read row by row, so that what reads
// it needs no memory per row.

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/files.h"
#include "recorder/log_format.h"

namespace gaugehost {

// The columns of a row, in the order the recorder writes them.
using LogColumn = data_log::ColumnId;
constexpr std::size_t kLogColumnCount = data_log::kColumnCount;

inline const data_log::Column& log_column(LogColumn c) {
  return data_log::kColumns[static_cast<std::size_t>(c)];
}

using LogRow = std::array<double, kLogColumnCount>;

// One row's line, without its line end, as the recorder writes it: tab-separated fields, each
// padded with spaces. False with why ("expected ...") if it is not one. fields: room for the
// line's fields, kept by a reader of many lines so that a row takes no allocation.
bool parse_log_row(std::string_view line, std::vector<std::string_view>& fields, LogRow& row,
                   std::string& why);

class LogReader {
 public:
  // Opens a log and reads its first line and header; false with "PATH:LINE: expected ...".
  bool open(const std::string& path, std::string& error);
  bool open_text(const std::string& path, std::string text, std::string& error);

  // The next row; false at the end of the log or at a line that is not a row (error() says).
  // Fractional columns may hold nan or inf (a host value the recorder printed as it was);
  // integer columns hold whole numbers only.
  bool next(LogRow& row);
  const std::string& error() const { return error_; }
  // After the last row: whether the log ends with the last line, and whether it ends instead in
  // a row cut off before its line end (a recording stopped mid-row, such as on a full disk),
  // which is not read as a row.
  bool ended() const { return ended_; }
  bool cut() const { return cut_; }

 private:
  bool read_head(std::string& error);
  bool fail(const std::string& message);

  LineReader lines_;
  std::string line_;
  std::vector<std::string_view> fields_;  // of the line last read
  std::string error_;
  bool ended_ = false;
  bool cut_ = false;
};

// A whole log in memory, for small logs and tests.
struct DataLog {
  std::vector<LogRow> rows;
  bool ended = false;  // closed with the last line
  bool cut = false;    // ends in a row cut off before its line end

  double at(std::size_t row, LogColumn c) const { return rows[row][static_cast<std::size_t>(c)]; }
};
bool parse_data_log(const std::string& path, const std::string& text, DataLog& out,
                    std::string& error);

}  // namespace gaugehost
