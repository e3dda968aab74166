/*
 * Reads a track line by line: opening it hands the source to the line reader and takes the header,
 * and each call of next then parses one data row. The header's columns fix how many cells a row
 * must have and which of them are checked as words. A bad row leaves its message in error_, and
 * next refuses to go on after that. The line and cell buffers are members, reused from row to row.
 */
#include "track.h"

#include <cmath>

namespace gaugehost {

namespace {

// The comma-separated cells of a line without its comment, each without surrounding blanks.
void split_cells(const std::string& line, std::vector<std::string>& cells) {
  // Gives at least one cell, and keeps empty ones so that positions match the columns: "1, ,3 # x"
  // gives "1", "" and "3", and "1," gives "1" and "".
  cells.clear();
  const std::string text = line.substr(0, line.find('#'));
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string cell =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t first = cell.find_first_not_of(" \t\r");
    const std::size_t last = cell.find_last_not_of(" \t\r");
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    if (comma == std::string::npos) return;
    start = comma + 1;
  }
}

// A line of commas alone is not blank but a row of empty cells. In a one-column track an empty
// line is skipped, not read as a row.
bool blank(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

bool TrackReader::fail(const std::string& message) {
  error_ = lines_.at_line(message);
  return false;
}

bool TrackReader::open(const std::string& path, std::string& error) {
  return lines_.open(path, error) && read_header(error);
}

bool TrackReader::open_text(const std::string& path, std::string text, std::string& error) {
  lines_.open_text(path, std::move(text));
  return read_header(error);
}

// Appends to columns_ without clearing it, so a reader is opened once, for one track.
bool TrackReader::read_header(std::string& error) {
  while (lines_.next(line_)) {
    if (blank(line_)) continue;
    split_cells(line_, cells_);
    for (const std::string& cell : cells_) {
      Target column;
      if (cell.size() > 1 && cell[0] == 'w' &&
          cell.find_first_not_of("0123456789", 1) == std::string::npos) {
        // Takes at most three digits to std::stoll, so it cannot overflow; a longer name becomes
        // 256 and is refused below. So w12 gives 12, while w1234 and also w0001 are errors.
        const long long index = cell.size() <= 4 ? std::stoll(cell.substr(1)) : 256;
        if (index > 255) {
          fail("expected a data-block word w0 to w255, not '" + cell + "'");
          error = error_;
          return false;
        }
        column = {true, static_cast<uint32_t>(index)};
      } else if (!parse_variable(cell, column.index)) {
        fail("expected a column of a variable token or name, or wN for data-block word N, not '" +
             cell + "'");
        error = error_;
        return false;
      }
      columns_.push_back(column);
    }
    return true;
  }
  // Reached when no line held a header: either reading failed, or the track has only blank and
  // comment lines.
  error = lines_.error().empty() ? lines_.path() + ":1: expected a header row naming the columns"
                                 : lines_.error();
  return false;
}

bool TrackReader::next(TrackRow& row) {
  if (!error_.empty()) return false;
  while (lines_.next(line_)) {
    if (blank(line_)) continue;
    split_cells(line_, cells_);
    if (cells_.size() != columns_.size()) {
      return fail("expected " + std::to_string(columns_.size()) + " cells, not " +
                  std::to_string(cells_.size()));
    }
    // Clears what the caller's row held from the call before, so an empty cell stays nullopt.
    // After a bad cell the row is partly filled and not for use.
    row.cells.assign(cells_.size(), std::nullopt);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (cells_[i].empty()) continue;
      FLOAT64 value = 0;
      std::string problem;
      if (!parse_number(cells_[i], value, problem)) {
        return fail("column " + std::to_string(i + 1) + ": " + problem);
      }
      // A data-block word holds a signed 32-bit whole number; anything else is refused here,
      // before it could become an integer it does not fit.
      if (columns_[i].word && !(std::isfinite(value) && value == std::trunc(value) &&
                                value >= -2147483648.0 && value <= 2147483647.0)) {
        return fail("column " + std::to_string(i + 1) +
                    ": expected a signed 32-bit word value, not '" + cells_[i] + "'");
      }
      row.cells[i] = value;
    }
    return true;
  }
  // Empty at a plain end of the track, which is how a caller tells the end from a failure.
  error_ = lines_.error();
  return false;
}

bool parse_track(const std::string& path, const std::string& text, Track& out, std::string& error) {
  // After a bad row, out still holds the columns and the rows before it; the result is false all
  // the same.
  out = Track{};
  TrackReader reader;
  if (!reader.open_text(path, text, error)) return false;
  out.columns = reader.columns();
  TrackRow row;
  while (reader.next(row)) out.rows.push_back(row);
  error = reader.error();
  return error.empty();
}

}  // namespace gaugehost
