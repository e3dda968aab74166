/*
 * Reads a track line by line, turning each line into a row of optional numbers. The header has to
 * be read first, because its columns fix how many cells a row must have and which of them must fit
 * a word; track_source does this before it hands the source out. The current line and its cells
 * are members reused from row to row, so the cells hold good only until the next line is read.
 * Faults are recorded in the line reader, whose error the source passes on.
 */
#include "track.h"

#include <cmath>

namespace gaugehost {

namespace {

// The part of a line before its comment.
std::string_view without_comment(std::string_view line) { return line.substr(0, line.find('#')); }

// A line holding just a comment counts as blank, but one holding just commas does not: it is a row
// of empty cells.
bool blank(std::string_view line) {
  return without_comment(line).find_first_not_of(" \t\r") == std::string_view::npos;
}

// A column of the header: a data-block word wN, or a host variable by name or token.
bool read_column(std::string_view cell, Target& column, std::string& problem) {
  // A cell taken as a word name is not tried as a variable afterwards, so a bad word number gets
  // the message with the word range.
  if (is_word_name(cell)) {
    column.word = true;
    if (parse_word_name(cell, column.index)) return true;
    problem = "expected a data-block word w0 to w255, not '" + quoted_start(cell) + "'";
    return false;
  }
  if (parse_variable(std::string(cell), column.index)) return true;
  problem = "expected a column of a variable token or name, or wN for data-block word N, not '" +
            quoted_start(cell) + "'";
  return false;
}

// A data-block word holds a signed 32-bit whole number; anything else is refused, before it
// could become an integer it does not fit.
bool fits_a_word(FLOAT64 value) {
  // The bounds are exact in a double: 2147483647 passes, 2147483648 fails the range and 0.5 fails
  // the test against its truncation.
  return std::isfinite(value) && value == std::trunc(value) && value >= -2147483648.0 &&
         value <= 2147483647.0;
}

class TrackSource final : public FlightSource {
 public:
  explicit TrackSource(LineReader lines) : lines_(std::move(lines)) {}

  bool read_header(std::string& error);
  const std::vector<Target>& columns() const override { return columns_; }
  const std::string& error() const override { return lines_.error(); }

 private:
  bool read(TrackRow& row) override;

  LineReader lines_;
  std::vector<Target> columns_;
  std::vector<std::string_view> cells_;
  std::string line_;
};

bool TrackSource::read_header(std::string& error) {
  while (lines_.next(line_)) {
    if (blank(line_)) continue;
    split_cells(without_comment(line_), cells_);
    for (std::string_view cell : cells_) {
      Target column;
      std::string problem;
      if (!read_column(cell, column, problem)) {
        lines_.fail(problem);
        error = lines_.error();
        return false;
      }
      columns_.push_back(column);
    }
    return true;
  }
  // An empty reader error means that the lines simply ran out before a header; otherwise the
  // reader's own failure is passed on.
  error = lines_.error().empty() ? lines_.path() + ":1: expected a header row naming the columns"
                                 : lines_.error();
  return false;
}

bool TrackSource::read(TrackRow& row) {
  while (lines_.next(line_)) {
    if (blank(line_)) continue;
    split_cells(without_comment(line_), cells_);
    if (cells_.size() != columns_.size()) {
      return lines_.fail("expected " + std::to_string(columns_.size()) + " cells, not " +
                         std::to_string(cells_.size()));
    }
    // Clears what the caller's row held before, so a cell skipped below stays empty: under two
    // columns, "5," gives 5 and no value.
    row.cells.assign(cells_.size(), std::nullopt);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (cells_[i].empty()) continue;
      FLOAT64 value = 0;
      std::string problem;
      if (!parse_number(cells_[i], value, problem)) {
        return lines_.fail("column " + std::to_string(i + 1) + ": " + problem);
      }
      if (columns_[i].word && !fits_a_word(value)) {
        return lines_.fail("column " + std::to_string(i + 1) +
                           ": expected a signed 32-bit word value, not '" +
                           quoted_start(cells_[i]) + "'");
      }
      row.cells[i] = value;
    }
    return true;
  }
  // Reached at the end of the track and when a line could not be read; error() tells the two
  // apart.
  return false;
}

}  // namespace

// The reader moves into the source, which then owns it for as long as rows are read.
std::unique_ptr<FlightSource> track_source(LineReader lines, std::string& error) {
  auto track = std::make_unique<TrackSource>(std::move(lines));
  if (!track->read_header(error)) return nullptr;
  return track;
}

bool parse_track(const std::string& path, const std::string& text, Track& out, std::string& error) {
  out = Track{};
  LineReader lines;
  lines.open_text(path, text);
  const std::unique_ptr<FlightSource> track = track_source(std::move(lines), error);
  // The null test comes first, so a bad header returns its error without the source being used.
  return track != nullptr && read_whole_flight(*track, out, error);
}

}  // namespace gaugehost
