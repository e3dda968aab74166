// Flights the host replays: a source gives one row of host values per update, 18 updates a
// second, whatever it reads them from (a flight track, a recorded flight, or a simulator sending
// them as it flies). Replay, conversion, the chart's flight-model lines and the workbench all
// read a flight through this one interface, so a new kind of flight is one new source.

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/host_variables.h"
#include "host/scripts/script.h"

namespace gaugehost {

// The longest flight a source gives, in updates: 24 hours. A recording whose sample times would
// span more is refused at the sample that goes past it, so that a broken clock (1e300 s) cannot
// turn into an endless replay.
inline constexpr long long kMostUpdates = 24LL * 3600 * kUpdatesPerSecond;

struct TrackRow {
  std::vector<std::optional<FLOAT64>> cells;  // one per column; empty: leave as it was
};

class FlightSource {
 public:
  virtual ~FlightSource() = default;

  // The host variable or data-block word each cell of a row sets.
  virtual const std::vector<Target>& columns() const = 0;
  // The next update's row; false at the end, or on a fault, which error() then tells as
  // "PATH:LINE: message".
  bool next(TrackRow& row) {
    if (!read(row)) return false;
    ++updates_;
    return true;
  }
  // Reads past the next update's row without making it, finding the same faults as next(): for
  // a reader that only counts and checks the updates, or passes those before a start.
  bool skip() {
    if (!read_past()) return false;
    ++updates_;
    return true;
  }
  virtual const std::string& error() const = 0;

  // The update of the last row read (0 for the first), and its time from the flight's start.
  long long update() const { return updates_ - 1; }
  double time() const { return static_cast<double>(update()) / kUpdatesPerSecond; }

  // The flight model's own value of a property asked for when the flight was opened (by its
  // place in that list), at the moment of the last row; none where the flight does not carry it.
  virtual std::optional<double> truth(std::size_t) const { return std::nullopt; }

 private:
  virtual bool read(TrackRow& row) = 0;
  virtual bool read_past() { return read(passed_); }

  long long updates_ = 0;
  TrackRow passed_;  // the row read past, for a source that has to make it to read on
};

// Opens a flight track or a recorded flight, told apart by the header row; truth names the
// properties whose own values the caller wants at each update (a recording's property paths).
// Null with "PATH:LINE: expected ..." or "cannot read PATH: ...". The file is opened once, so a
// pipe works.
std::unique_ptr<FlightSource> open_flight(const std::string& path, std::string& error,
                                          const std::vector<std::string>& truth = {});
// The same for a flight's text already in memory, under path's name.
std::unique_ptr<FlightSource> open_flight_text(const std::string& path, std::string text,
                                               std::string& error,
                                               const std::vector<std::string>& truth = {});

// A whole flight in memory, for the workbench that scrubs through it: a value per cell, row by
// row, and a bit per cell for whether it was given, so that it costs memory in proportion to
// the text it was read from.
struct Track {
  std::vector<Target> columns;
  std::vector<FLOAT64> values;  // rows() x columns.size()
  std::vector<bool> given;      // likewise; false: the row leaves the value as it was

  std::size_t rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
  // What it takes in memory, for the rows it has room for.
  std::size_t bytes() const { return values.capacity() * sizeof(FLOAT64) + given.capacity() / 8; }
  std::optional<FLOAT64> cell(std::size_t row, std::size_t column) const {
    const std::size_t i = row * columns.size() + column;
    return given[i] ? std::optional<FLOAT64>(values[i]) : std::nullopt;
  }
  void add(const TrackRow& row);
  // Adds the row if the track then holds at most most_cells cells; false, adding nothing, if it
  // would hold more. Its buffers never grow past the limit: a track let go at the limit takes
  // what the limit allows, not twice it.
  bool add_within(const TrackRow& row, std::size_t most_cells);
};

// The rows of a flight in memory, as a source.
std::unique_ptr<FlightSource> replay_of(std::shared_ptr<const Track> track);

// Reads every row of a source into a Track, with room made for `rows` rows at once when the
// caller knows them; false with the source's error.
bool read_whole_flight(FlightSource& source, Track& out, std::string& error, std::size_t rows = 0);
// A track's or a recording's text into a Track.
bool parse_flight(const std::string& path, const std::string& text, Track& out, std::string& error,
                  std::size_t rows = 0);

// How big a flight is as a Track, found by reading it through once without keeping a row: a
// flight's length in memory is not its text's (two samples a day apart are a day of rows).
struct FlightSize {
  std::size_t rows = 0;
  std::size_t columns = 0;
  // What a Track of it takes: a value and a bit per cell (the bits kept in 64-bit words).
  std::size_t bytes() const {
    return rows * columns * sizeof(FLOAT64) + (rows * columns + 63) / 64 * 8;
  }
};
// False with the flight's first fault, as reading it would find it.
bool measure_flight(const std::string& path, const std::string& text, FlightSize& out,
                    std::string& error);

// The name a track's header gives a column: the variable's name, or wN.
std::string column_name(const Target& column);

// Writes a flight as a track of host values, a row per update; false with a reason. Each value
// is written as the shortest text that reads back as the same number, so that replaying the
// track is replaying the flight.
bool convert_flight(const std::string& flight_path, const std::string& track_path,
                    std::string& error);

}  // namespace gaugehost
