// Flight tracks: one row per update, one column per host variable or data-block word.
//
// CSV: a header row naming the columns (a token, a variable name, or wN for data-block word N),
// then one row per update; an empty cell leaves the value as it was; '#' starts a comment. A track
// is read row by row, so that a replay's memory does not depend on its length.

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "script.h"

namespace gaugehost {

struct TrackRow {
  std::vector<std::optional<FLOAT64>> cells;  // one per column; empty: leave as it was
};

class TrackReader {
 public:
  // Opens the track and reads its header; false with "PATH:LINE: expected ...".
  bool open(const std::string& path, std::string& error);
  bool open_text(const std::string& path, std::string text, std::string& error);

  const std::vector<Target>& columns() const { return columns_; }
  // The next row; false at the end, or on a bad line (error() then says which).
  bool next(TrackRow& row);
  const std::string& error() const { return error_; }

 private:
  bool read_header(std::string& error);
  bool fail(const std::string& message);

  LineReader lines_;
  std::vector<Target> columns_;
  std::vector<std::string> cells_;
  std::string line_;
  std::string error_;
};

// A whole track in memory, for tests and small tools.
struct Track {
  std::vector<Target> columns;
  std::vector<TrackRow> rows;
};
bool parse_track(const std::string& path, const std::string& text, Track& out, std::string& error);

}  // namespace gaugehost
