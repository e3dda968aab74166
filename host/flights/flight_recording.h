// Recorded flights: a flight simulator's recording of its flight model (FlightGear's, through the
// generic output protocol in scripts/flightgear/), turned into a flight for the modules, at
// exactly 18 updates a second, in the units and signs the host variables carry.
//
// A recording is CSV: a header row naming each column by its property path (the first being
// /sim/time/elapsed-sec, the sim time in seconds), then one row per output sample, at whatever
// moments the simulator wrote them, each later than the one before. The feed
// (recording_feed()) says, one row per host variable, which property feeds it, how its value
// is converted, and how it runs between two samples; every update takes each property at its
// moment, start + n / 18 s for update n, from the samples around it.

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flight_source.h"
#include "host/base/files.h"

namespace gaugehost {

// How a host variable is made from the recording.
enum class FeedKind {
  kScaled,  // a * p + b
  kRatio,   // a * p / q, 0 where q is 0
  kFlag,    // 1 where p > a, else 0
};

// How a property runs between the samples around an update's moment.
enum class Between {
  kLinear,   // in proportion to the time
  kHeading,  // degrees, the short way round, 0 to 360
  kBank,     // degrees, the short way round, -180 to 180
  kHeld,     // a switch or a clock reading: the sample before, not interpolated
};

struct FeedRow {
  const char* target;    // a host variable's name, or wN for a word of the host data block
  const char* property;  // p
  const char* other;     // q, for a ratio; else null
  FeedKind kind;
  Between between;  // of p; q runs linearly
  double a;
  double b;
  const char* how;  // the conversion in words, for the feed's table
};

// Every host variable a recording feeds, in the order the track's columns take.
const std::vector<FeedRow>& recording_feed();

inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// A row of the feed laid against a recording's columns: the host value it sets, and the columns
// of its p and q (kNoColumn for no q).
struct ResolvedFeed {
  const FeedRow* row;
  Target target;
  std::size_t p;
  std::size_t q;
};

// Every row of the feed whose properties are among the named columns, in the feed's order.
std::vector<ResolvedFeed> resolve_feed(const std::vector<std::string>& names);

// The host value a row of the feed makes of p and q; for a data-block word, the nearest whole
// number (0 where none fits).
double feed_value(const ResolvedFeed& feed, double p, double q);
// The feed as docs/flights.md's table shows it.
std::string recording_feed_markdown();

// Whether the header row of a CSV file names recording properties rather than host variables.
bool is_recording_header(const std::string& first_line);
// The message for a first line that is not a recording's header row.
std::string expected_recording_header();

// The sim times of a recording's samples, checked one by one as they are read: each finite,
// later than the one before, and within the longest flight of the first, so that no clock,
// however broken, makes a flight without end. check() is false with the problem
// ("expected ..."), for the reader to tell at the sample's line.
class SampleTimes {
 public:
  // cell: the time as written, quoted when it is not finite.
  bool check(double time, std::string_view cell, std::string& problem);
  // The first sample's time, once one was checked.
  double first() const { return first_; }

 private:
  bool started_ = false;
  double first_ = 0;
  double last_ = 0;
};

// Why a cell that is a number but not a finite one is refused: "expected a finite number, not
// 'CELL': ...".
std::string not_finite_cell(std::string_view cell);

// The recording in lines, whose header row is the next line to read: a column for each row of
// the feed whose properties it has, and truth for each property named there (the property's
// own value, run between samples as the feed runs it, else linearly). Null with
// "PATH:LINE: expected ..." for a recording with no column the feed reads, fewer than two
// samples, or a first sample that is already wrong.
std::unique_ptr<FlightSource> recording_source(LineReader lines,
                                               const std::vector<std::string>& truth,
                                               std::string& error);

}  // namespace gaugehost
