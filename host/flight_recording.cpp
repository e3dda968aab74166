/*
 * Turns a recording's irregular samples into track rows at a fixed rate, and picks the right
 * reader for either kind of flight. The header row decides which rows of the feed apply;
 * read_header makes one target column for each, and next and convert_recording walk the feed with
 * the same test, so columns, cells and names line up by position. RecordingReader keeps two
 * samples, before_ and after_, and moves them forward until they enclose the update's moment; at
 * then takes a value between them. A reader must be opened before next, and runs forward only. A
 * false from next means the end if error() is empty, else a failure.
 */
#include "flight_recording.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace gaugehost {

namespace {

// Divides the update count in RecordingReader::next, so it sets both the spacing of the rows and
// the pace at which samples are used up.
constexpr double kUpdatesPerSecond = 18;
constexpr const char* kTime = "/sim/time/elapsed-sec";
constexpr double kFeet = 0.3048;                      // metres
constexpr double kKnot = 1.1507794480235425;          // statute miles per hour
constexpr double kDegree = 0.017453292519943295;      // radians
constexpr double kInchOfMercury = 33.86389 * 16;      // 1/16 millibar
// Written with 16384.0 so that the division is not done in whole numbers. At 2700 rpm the product
// is 16384, at 1350 rpm 8192.
constexpr double kFullTurbineSpeed = 16384.0 / 2700;  // 100 % at 2700 rpm, the red line

}  // namespace

// clang-format off
const std::vector<FeedRow>& recording_feed() {
  using K = FeedKind;
  // The order of the rows is the order of the track's columns. A target that begins with a small w
  // is read as a word number, so no variable's name may begin with one. In a kScaled row the two
  // numbers are factor and offset: 1400 degF gives 1400 x 5 / 9 - 160 / 9 = 760 for
  // EXHAUST_GAS_SHOWN, and 100 kt gives 12786.44 for w175, later rounded to 12786. One property
  // may feed several rows. The table is built at the first call and lives on, so references to it
  // stay valid.
  static const std::vector<FeedRow> feed = {
      {"CLOCK_HOUR",                "/sim/time/utc/hour",                           nullptr, K::kScaled, 1, 0, "as recorded (UTC)"},
      {"CLOCK_MINUTE",              "/sim/time/utc/minute",                         nullptr, K::kScaled, 1, 0, "as recorded"},
      {"CLOCK_SECOND",              "/sim/time/utc/second",                         nullptr, K::kScaled, 1, 0, "as recorded"},
      {"ALTITUDE",                  "/position/altitude-ft",                        nullptr, K::kScaled, kFeet, 0, "ft x 0.3048"},
      {"GROUND_ALTITUDE",           "/position/ground-elev-ft",                     nullptr, K::kScaled, kFeet * 256, 0, "ft x 0.3048 x 256"},
      {"TRUE_AIRSPEED",             "/fdm/jsbsim/velocities/vtrue-kts",             nullptr, K::kScaled, 1, 0, "kt"},
      {"w175",                      "/fdm/jsbsim/velocities/vias-kts",              nullptr, K::kScaled, kKnot / 0.009, 0, "kt x 1.150779 / 0.009, the nearest whole number"},
      {"MACH",                      "/velocities/mach",                             nullptr, K::kScaled, 20480, 0, "x 20480"},
      {"VERTICAL_SPEED",            "/velocities/vertical-speed-fps",               nullptr, K::kScaled, kFeet * 256, 0, "ft/s x 0.3048 x 256"},
      {"PITCH",                     "/orientation/pitch-deg",                       nullptr, K::kScaled, -1, 0, "deg, sign reversed (nose down positive)"},
      {"BANK",                      "/orientation/roll-deg",                        nullptr, K::kScaled, -1, 0, "deg, sign reversed (left wing down positive)"},
      {"HEADING",                   "/orientation/heading-magnetic-deg",            nullptr, K::kScaled, 1, 0, "deg, magnetic"},
      {"LOAD_FACTOR",               "/fdm/jsbsim/accelerations/Nz",                 nullptr, K::kScaled, 1 / 0.0015889, 0, "g / 0.0015889"},
      {"ANGLE_OF_ATTACK",           "/fdm/jsbsim/aero/alpha-deg",                   nullptr, K::kScaled, kDegree, 0, "deg x pi / 180"},
      {"SIDESLIP",                  "/fdm/jsbsim/aero/beta-deg",                    nullptr, K::kScaled, kDegree, 0, "deg x pi / 180"},
      {"STALL_WARNING",             "/fdm/jsbsim/sounds/stall-horn-volume",         nullptr, K::kFlag, 0, 0, "1 while the stall horn sounds, else 0"},
      {"FUEL_MAIN",                 "/consumables/fuel/tank[0]/level-gal_us",       nullptr, K::kScaled, 1, 0, "US gal (left tank)"},
      {"FUEL_AUXILIARY",            "/consumables/fuel/tank[1]/level-gal_us",       nullptr, K::kScaled, 1, 0, "US gal (right tank)"},
      {"FUEL_FLOW",                 "/engines/engine[0]/fuel-flow-gph",             nullptr, K::kScaled, 6, 0, "US gal/h x 6"},
      {"FUEL_QUANTITY",             "/consumables/fuel/total-fuel-lbs",             nullptr, K::kScaled, 1, 0, "lb"},
      {"ENGINE_RPM",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, 1, 0, "rpm"},
      {"MANIFOLD_PRESSURE",         "/engines/engine[0]/mp-inhg",                   nullptr, K::kScaled, 1 / 0.014139, 0, "inHg / 0.014139"},
      {"ENGINE_POWER",              "/fdm/jsbsim/propulsion/engine/power-hp",       nullptr, K::kScaled, 550, 0, "hp x 550"},
      {"ENGINE_TORQUE",             "/fdm/jsbsim/propulsion/engine/power-hp",       "/engines/engine[0]/rpm", K::kRatio, 5252, 0, "5252 x hp / rpm (lb ft)"},
      {"THRUST",                    "/fdm/jsbsim/propulsion/engine/thrust-lbs",     nullptr, K::kScaled, 1, 0, "lbf"},
      {"OIL_PRESSURE",              "/engines/engine[0]/oil-pressure-psi",          nullptr, K::kScaled, 144, 0, "psi x 144"},
      {"OIL_TEMPERATURE",           "/engines/engine[0]/oil-temperature-degf",      nullptr, K::kScaled, 1, 459.67, "degF + 459.67"},
      {"CYLINDER_HEAD_TEMPERATURE", "/engines/engine[0]/cht-degf",                  nullptr, K::kScaled, 1, 459.67, "degF + 459.67"},
      {"EXHAUST_GAS_TEMPERATURE",   "/engines/engine[0]/egt-degf",                  nullptr, K::kScaled, 1, 459.67, "degF + 459.67"},
      {"EXHAUST_GAS_SHOWN",         "/engines/engine[0]/egt-degf",                  nullptr, K::kScaled, 5.0 / 9, -160.0 / 9, "degC, (degF - 32) x 5 / 9"},
      {"OUTSIDE_AIR_TEMPERATURE",   "/environment/temperature-degc",                nullptr, K::kScaled, 1, 0, "degC"},
      {"ALTIMETER_SETTING",         "/instrumentation/altimeter/setting-inhg",      nullptr, K::kScaled, kInchOfMercury, 0, "inHg x 33.86389 x 16"},
      {"BATTERY_VOLTAGE",           "/systems/electrical/volts",                    nullptr, K::kScaled, 1, 0, "V (main bus)"},
      {"ELEVATOR",                  "/fdm/jsbsim/fcs/elevator-pos-rad",             nullptr, K::kScaled, 1, 0, "rad"},
      {"AILERONS",                  "/fdm/jsbsim/fcs/left-aileron-pos-rad",         nullptr, K::kScaled, 1, 0, "rad (left aileron)"},
      // The twin-engine display shows the one engine on both of its engines, speeds and fuel
      // flow alike (a turbine speed as the engine's speed in percent of its red line).
      {"ENGINE1_N1",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE1_N2",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE2_N1",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE2_N2",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE1_FUEL_FLOW",         "/engines/engine[0]/fuel-flow_pph",             nullptr, K::kScaled, 1, 0, "lb/h"},
      {"ENGINE2_FUEL_FLOW",         "/engines/engine[0]/fuel-flow_pph",             nullptr, K::kScaled, 1, 0, "lb/h"},
  };
  return feed;
}
// clang-format on

std::string recording_feed_markdown() {
  std::string table = "| host variable | recording property | conversion |\n|---|---|---|\n";
  for (const FeedRow& row : recording_feed()) {
    std::string from = std::string("`") + row.property + "`";
    if (row.other != nullptr) from += std::string(", `") + row.other + "`";
    table += std::string("| `") + row.target + "` | " + from + " | " + row.how + " |\n";
  }
  return table;
}

// Only the start of the line is compared, so the columns after the first do not matter here. A
// line shorter than the name simply does not match. A byte order mark must be gone before the
// call.
bool is_recording_header(const std::string& first_line) {
  return first_line.compare(0, std::char_traits<char>::length(kTime), kTime) == 0;
}

namespace {

// Keeps empty cells, so the count is always the number of commas plus one: "a,,b" gives three
// cells, and an empty line gives one empty cell. Quotes have no meaning here.
std::vector<std::string> split_commas(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    cells.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return cells;
    start = comma + 1;
  }
}

// Picks the angles that wrap round. Pitch, angle of attack and sideslip are in degrees too but are
// interpolated as plain numbers, and the second test also keeps out temperatures, whose "-degf"
// contains "-deg".
bool angle_property(const std::string& property) {
  return property.find("-deg") != std::string::npos &&
         (property.find("heading") != std::string::npos ||
          property.find("roll-deg") != std::string::npos ||
          property.find("track-deg") != std::string::npos);
}

// Values between two samples would be meaningless for these: halfway from second 59 to second 0 is
// not 29.5.
bool held_property(const std::string& property) {
  return property.rfind("/sim/time/utc/", 0) == 0 ||
         property.find("stall-horn") != std::string::npos;
}

// a and b are degrees; the value f of the way from a to b, the short way round, in the range of
// a's kind: 0 to 360 for a heading, -180 to 180 for a bank.
double between_angles(double a, double b, double f, bool heading) {
  double d = std::fmod(b - a, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  double v = a + f * d;
  if (heading) {
    v = std::fmod(v, 360.0);
    if (v < 0) v += 360;
  } else {
    if (v > 180) v -= 360;
    if (v <= -180) v += 360;
  }
  return v;
}

}  // namespace

// Keeps the message with the path and the line last read, and returns false so that a caller can
// return it directly. Once error_ is set, next gives no more rows.
bool RecordingReader::fail(const std::string& message) {
  error_ = lines_.at_line(message);
  return false;
}

bool RecordingReader::open(const std::string& path, std::string& error) {
  return lines_.open(path, error) && read_header(error);
}

bool RecordingReader::open_text(const std::string& path, std::string text, std::string& error) {
  lines_.open_text(path, std::move(text));
  return read_header(error);
}

// Matches the header to the feed and loads the first two samples, which next needs in place. It
// appends to sources_ and columns_ without clearing them, so a reader serves for one recording.
bool RecordingReader::read_header(std::string& error) {
  if (!lines_.next(line_) || !is_recording_header(line_)) {
    error = lines_.error().empty()
                ? lines_.path() + ":1: expected a recording's header row, whose first column is " +
                      kTime
                : lines_.error();
    return false;
  }
  names_ = split_commas(line_);
  // Gives names_.size() for a property the recording lacks; the loop over the feed tests for that
  // value before any source is added, so no source carries a column out of range.
  const auto column_of = [&](const std::string& property) -> std::size_t {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == property) return i;
    }
    return names_.size();
  };
  // Several rows read the same property, such as the engine's rpm, and one source serves them all.
  const auto add_source = [&](const std::string& property) {
    for (const Source& s : sources_) {
      if (s.property == property) return;
    }
    sources_.push_back(
        {property, column_of(property), angle_property(property), held_property(property)});
  };
  for (const FeedRow& row : recording_feed()) {
    // A property the recording lacks drops its row without an error; a ratio needs both of its
    // properties. RecordingReader::next and convert_recording must skip by the same rule, or cells
    // would land under the wrong column.
    if (column_of(row.property) == names_.size()) continue;
    if (row.other != nullptr && column_of(row.other) == names_.size()) continue;
    add_source(row.property);
    if (row.other != nullptr) add_source(row.other);
    Target target;
    const std::string name = row.target;
    if (name[0] == 'w') {
      // The word number follows the w, so "w175" becomes word 175.
      target = {true, static_cast<uint32_t>(std::stoul(name.substr(1)))};
    } else {
      parse_variable(name, target.index);
    }
    columns_.push_back(target);
  }
  // The order matters: the first sample goes to before_, the second to after_. An empty error_
  // after a failure means the rows ran out rather than that one was bad.
  if (!read_sample(before_) || !read_sample(after_)) {
    error = error_.empty() ? lines_.path() + ": expected at least two samples" : error_;
    return false;
  }
  // Every later moment is counted from here, so a recording may begin at any sim time.
  start_ = before_[0];
  return true;
}

// Reads the next row that is not blank. It returns false both at the end and on a bad row; only
// the latter sets error_. A row must have exactly as many cells as the header, and each must be a
// finite number, even in columns the feed does not use.
bool RecordingReader::read_sample(std::vector<double>& sample) {
  while (lines_.next(line_)) {
    if (line_.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::vector<std::string> cells = split_commas(line_);
    if (cells.size() != names_.size()) {
      return fail("expected " + std::to_string(names_.size()) + " cells, not " +
                  std::to_string(cells.size()));
    }
    sample.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string problem;
      if (!parse_number(cells[i], sample[i], problem) || !std::isfinite(sample[i])) {
        return fail("column " + std::to_string(i + 1) + ": " +
                    (problem.empty() ? "expected a finite number" : problem));
      }
    }
    return true;
  }
  if (!lines_.error().empty()) error_ = lines_.error();
  return false;
}

// The value at the present moment from the two samples around it. With samples at 10.0 and 10.1 s
// and the moment at 10.05 s, f is 0.5 and the result lies halfway.
double RecordingReader::at(const Source& source) const {
  const double t = start_ + time_;
  const double tb = before_[0];
  const double ta = after_[0];
  const double b = before_[source.column];
  const double a = after_[source.column];
  // Comes before the test for held values, so a switch takes its new state exactly at the later
  // sample's time and not one update after.
  if (t >= ta) return a;
  // Two samples with the same time leave no span to divide by, so the earlier one is used.
  if (source.held || ta <= tb) return b;
  const double f = (t - tb) / (ta - tb);
  if (source.angle) {
    // Headings and tracks come out as 0 to 360; the other wrapping angle, roll, keeps its sign.
    return between_angles(b, a, f,
                          source.property.find("heading") != std::string::npos ||
                              source.property.find("track") != std::string::npos);
  }
  return b + f * (a - b);
}

bool RecordingReader::has(const std::string& property) const {
  for (const std::string& name : names_) {
    if (name == property) return true;
  }
  return false;
}

// Looks among the feed's sources first, then among all the columns, so a property no host variable
// uses can be asked for as well. An unknown property gives 0, which only has() tells from a real
// 0.
double RecordingReader::value(const std::string& property) const {
  for (const Source& s : sources_) {
    if (s.property == property) return at(s);
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == property)
      return at({property, i, angle_property(property), held_property(property)});
  }
  return 0;
}

// Makes the row of the next update: moves the two samples forward, then converts each property the
// recording has. The last row is at or before the last sample, since nothing is extrapolated:
// samples from 0 to 1.0 s give 19 rows, for updates 0 to 18.
bool RecordingReader::next(TrackRow& row) {
  if (!error_.empty() || ended_) return false;
  ++update_;
  // Worked out from the count rather than summed up, so rounding errors do not build up: update 18
  // is exactly 1 second. The count starts at -1, which puts the first row on the first sample.
  time_ = static_cast<double>(update_) / kUpdatesPerSecond;
  // The samples around this update's moment: the last at or before it, and the next.
  while (after_[0] < start_ + time_) {
    std::vector<double> next;
    if (!read_sample(next)) {
      // Set for the end and for a bad row alike, so later calls do not read on; error_ tells which
      // it was.
      ended_ = true;
      return false;
    }
    // Equal times are accepted, but a time that goes back would break the search for the samples
    // around a moment.
    if (next[0] < after_[0]) return fail("expected a sim time after the one before");
    // After the two swaps before_ holds what was the later sample and after_ the new one. No
    // sample is copied.
    before_.swap(after_);
    after_.swap(next);
  }
  row.cells.assign(columns_.size(), std::nullopt);
  // Counts only the rows that are fed, in step with the columns read_header made, so
  // columns_[column] is the target of the present row.
  std::size_t column = 0;
  for (const FeedRow& feed : recording_feed()) {
    if (!has(feed.property) || (feed.other != nullptr && !has(feed.other))) continue;
    const double p = value(feed.property);
    double v = 0;
    switch (feed.kind) {
      case FeedKind::kScaled:
        v = feed.a * p + feed.b;
        break;
      case FeedKind::kRatio: {
        const double q = value(feed.other);
        // A stopped engine gives a torque of 0 instead of a division by zero. At 180 hp and 2700
        // rpm it is 5252 x 180 / 2700, about 350.
        v = q == 0 ? 0 : feed.a * p / q;
        break;
      }
      case FeedKind::kFlag:
        v = p > feed.a ? 1 : 0;
        break;
    }
    // A word of the data block holds a whole number. The negated range test also catches a value
    // that is not a number, and whatever does not fit 32 signed bits becomes 0.
    if (columns_[column].word) {
      v = std::nearbyint(v);
      if (!(v >= -2147483648.0 && v <= 2147483647.0)) v = 0;
    }
    row.cells[column++] = v;
  }
  return true;
}

// Reads one line with a reader of its own, then has the chosen reader open the file from the
// beginning. A file without a first line goes to the track reader, whose answer then counts.
bool FlightReader::open(const std::string& path, std::string& error) {
  LineReader first;
  std::string line;
  if (!first.open(path, error)) return false;
  recording_ = first.next(line) && is_recording_header(line);
  return recording_ ? flight_.open(path, error) : track_.open(path, error);
}

const std::vector<Target>& FlightReader::columns() const {
  return recording_ ? flight_.columns() : track_.columns();
}

bool FlightReader::next(TrackRow& row) { return recording_ ? flight_.next(row) : track_.next(row); }

const std::string& FlightReader::error() const {
  return recording_ ? flight_.error() : track_.error();
}

// Decides by the first line, as FlightReader does, but on text in memory. If a later row is bad,
// the result is false and out keeps the rows before it; if the header or the first two samples
// fail, out is left as it was.
bool parse_flight(const std::string& path, const std::string& text, Track& out,
                  std::string& error) {
  const std::size_t end = text.find('\n');
  std::string first = text.substr(0, end);
  // LineReader takes the mark off by itself, but this line is cut from the raw text. Left in, it
  // would make a recording pass for a track.
  if (first.compare(0, 3, "\xEF\xBB\xBF") == 0) first.erase(0, 3);
  if (!is_recording_header(first)) return parse_track(path, text, out, error);
  RecordingReader reader;
  if (!reader.open_text(path, text, error)) return false;
  out = Track{};
  out.columns = reader.columns();
  TrackRow row;
  while (reader.next(row)) out.rows.push_back(row);
  error = reader.error();
  return error.empty();
}

// Writes one row at a time to a partial file, so a long recording need not fit in memory, and puts
// it in place only when everything went well. On failure the partial file is removed and an
// earlier track stays.
bool convert_recording(const std::string& recording_path, const std::string& track_path,
                       std::string& error) {
  RecordingReader recording;
  // Opened before the output, so a recording that cannot be read leaves no partial file behind.
  if (!recording.open(recording_path, error)) return false;
  const std::string partial = track_path + ".partial";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) {
    error = "cannot write " + track_path + ": " + system_reason();
    return false;
  }
  std::string line;
  for (const FeedRow& feed : recording_feed()) {
    // The same test as in next, so that each name stands over its own cells.
    if (!recording.has(feed.property) || (feed.other != nullptr && !recording.has(feed.other))) {
      continue;
    }
    line += (line.empty() ? "" : ",") + std::string(feed.target);
  }
  bool written = std::fputs((line + "\n").c_str(), out) >= 0;
  TrackRow row;
  // Ends at the recording's end, at a bad row or at a failed write; the checks after the loop tell
  // these apart.
  while (written && recording.next(row)) {
    line.clear();
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      char cell[32];
      // Words are written in full, because seven digits would cut a large one: 12345678 would
      // become 1.234568e+07. Either form fits the 32 bytes, since a word is kept within 32 bits.
      std::snprintf(cell, sizeof cell, recording.columns()[i].word ? "%.0f" : "%.7g",
                    row.cells[i].value_or(0));
      if (i > 0) line += ',';
      line += cell;
    }
    line += '\n';
    written = std::fputs(line.c_str(), out) >= 0;
  }
  // Saved before the file is closed, as closing may change errno.
  const std::string reason = written ? "" : system_reason();
  const bool closed = std::fclose(out) == 0;
  std::error_code failed;
  // A bad row also ends the loop with written still true, so the reader's error must be checked as
  // well, or a track cut short would pass for a whole one.
  if (written && closed && recording.error().empty()) {
    std::filesystem::rename(partial, track_path, failed);
  }
  if (!written || !closed || !recording.error().empty() || failed) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    // The recording's own error comes first, since it names the line to look at.
    error = !recording.error().empty() ? recording.error()
                                       : "cannot write " + track_path + ": " +
                                             (!written ? reason
                                              : failed ? failed.message()
                                                       : system_reason());
    return false;
  }
  return true;
}

}  // namespace gaugehost
