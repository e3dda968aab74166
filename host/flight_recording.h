// Recorded flights: a flight simulator's recording of its flight model (FlightGear's, through the
// generic output protocol in scripts/flightgear/), turned into a flight track for the modules,
// at exactly 18 updates a second, in the units and signs the host variables carry.
//
// A recording is CSV: a header row naming each column by its property path (the first being
// /sim/time/elapsed-sec, the sim time in seconds), then one row per output sample, at whatever
// moments the simulator wrote them. The feed (kRecordingFeed) says, one row per host variable,
// which property feeds it and how its value is converted; every update of the track takes each
// property at its moment, interpolated between the samples around it (angles the short way
// round, switches and clock readings held from the sample before).

#pragma once

#include <string>
#include <vector>

#include "files.h"
#include "track.h"

namespace gaugehost {

// How a host variable is made from the recording.
enum class FeedKind {
  kScaled,  // a * p + b
  kRatio,   // a * p / q, 0 where q is 0
  kFlag,    // 1 where p > a, else 0
};

struct FeedRow {
  const char* target;    // a host variable's name, or wN for a word of the host data block
  const char* property;  // p
  const char* other;     // q, for a ratio; else null
  FeedKind kind;
  double a;
  double b;
  const char* how;  // the conversion in words, for the README
};

// Every host variable a recording feeds, in the order the track's columns take.
const std::vector<FeedRow>& recording_feed();
// The feed as the README's table shows it.
std::string recording_feed_markdown();

// Whether the header row of a CSV file names recording properties rather than host variables.
bool is_recording_header(const std::string& first_line);

// Reads a recording and gives its track row by row: the same interface as a track's reader.
class RecordingReader {
 public:
  bool open(const std::string& path, std::string& error);
  bool open_text(const std::string& path, std::string text, std::string& error);

  const std::vector<Target>& columns() const { return columns_; }
  bool next(TrackRow& row);
  const std::string& error() const { return error_; }

  // The sim time of the update the last row is for, in seconds since the recording's first
  // sample; and the recording's value of a property there (for comparing a gauge with it).
  double time() const { return time_; }
  bool has(const std::string& property) const;
  double value(const std::string& property) const;

 private:
  struct Source {
    std::string property;
    std::size_t column;  // in the recording
    bool angle;          // degrees, interpolated the short way round
    bool held;           // a switch or a clock reading: the sample before, not interpolated
  };
  bool read_header(std::string& error);
  bool read_sample(std::vector<double>& sample);
  bool fail(const std::string& message);
  double at(const Source& source) const;

  LineReader lines_;
  std::vector<std::string> names_;  // of the recording's columns
  std::vector<Source> sources_;     // every property the feed reads
  std::vector<Target> columns_;
  std::vector<double> before_;  // the samples around the present moment
  std::vector<double> after_;
  double start_ = 0;  // sim time of the first sample
  long long update_ = -1;
  double time_ = 0;
  bool ended_ = false;
  std::string line_;
  std::string error_;
};

// Either kind of flight a script replays: a track of host values, or a recording.
class FlightReader {
 public:
  bool open(const std::string& path, std::string& error);
  const std::vector<Target>& columns() const;
  bool next(TrackRow& row);
  const std::string& error() const;
  bool is_recording() const { return recording_; }

 private:
  bool recording_ = false;
  TrackReader track_;
  RecordingReader flight_;
};

// A whole track in memory from a track's text or a recording's (rows at 18 a second); for a
// workbench that scrubs through a flight.
bool parse_flight(const std::string& path, const std::string& text, Track& out, std::string& error);

// Writes the track of a recording as CSV, a row per update; false with a reason.
bool convert_recording(const std::string& recording_path, const std::string& track_path,
                       std::string& error);

}  // namespace gaugehost
