#include "flight_recording.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gaugehost {

namespace {

// This is column 0 of a recording, which is why the searches for a property by name start at
// column 1.
constexpr const char* kTime = "/sim/time/elapsed-sec";
constexpr double kFeet = 0.3048;                      // metres
constexpr double kKnot = 1.1507794480235425;          // statute miles per hour
constexpr double kDegree = 0.017453292519943295;      // radians
// A setting of 29.92 inHg comes out as 29.92 x 33.86389 x 16, about 16211.3.
constexpr double kInchOfMercury = 33.86389 * 16;      // 1/16 millibar
// 2700 rpm gives 16384 and 1350 rpm gives 8192.
constexpr double kFullTurbineSpeed = 16384.0 / 2700;  // 100 % at 2700 rpm, the red line

}  // namespace

// clang-format off
const std::vector<FeedRow>& recording_feed() {
  using K = FeedKind;
  using B = Between;
  // The order of the rows is the order of the flight's columns. Built on the first call and kept
  // for the whole run, since each ResolvedFeed holds a pointer to its row here. Several rows may
  // read one property, as those fed by the engine's rpm do. As a worked row, 1400 degF for
  // EXHAUST_GAS_SHOWN gives 1400 x 5 / 9 - 160 / 9 = 760 degC.
  static const std::vector<FeedRow> feed = {
      {"CLOCK_HOUR",                "/sim/time/utc/hour",                           nullptr, K::kScaled, B::kHeld, 1, 0, "as recorded (UTC)"},
      {"CLOCK_MINUTE",              "/sim/time/utc/minute",                         nullptr, K::kScaled, B::kHeld, 1, 0, "as recorded"},
      {"CLOCK_SECOND",              "/sim/time/utc/second",                         nullptr, K::kScaled, B::kHeld, 1, 0, "as recorded"},
      {"ALTITUDE",                  "/position/altitude-ft",                        nullptr, K::kScaled, B::kLinear, kFeet, 0, "ft x 0.3048"},
      {"GROUND_ALTITUDE",           "/position/ground-elev-ft",                     nullptr, K::kScaled, B::kLinear, kFeet * 256, 0, "ft x 0.3048 x 256"},
      {"TRUE_AIRSPEED",             "/fdm/jsbsim/velocities/vtrue-kts",             nullptr, K::kScaled, B::kLinear, 1, 0, "kt"},
      {"w175",                      "/fdm/jsbsim/velocities/vias-kts",              nullptr, K::kScaled, B::kLinear, kKnot / 0.009, 0, "kt x 1.150779 / 0.009, the nearest whole number"},
      {"MACH",                      "/velocities/mach",                             nullptr, K::kScaled, B::kLinear, 20480, 0, "x 20480"},
      {"VERTICAL_SPEED",            "/velocities/vertical-speed-fps",               nullptr, K::kScaled, B::kLinear, kFeet * 256, 0, "ft/s x 0.3048 x 256"},
      {"PITCH",                     "/orientation/pitch-deg",                       nullptr, K::kScaled, B::kLinear, -1, 0, "deg, sign reversed (nose down positive)"},
      {"BANK",                      "/orientation/roll-deg",                        nullptr, K::kScaled, B::kBank, -1, 0, "deg, sign reversed (left wing down positive)"},
      {"HEADING",                   "/orientation/heading-magnetic-deg",            nullptr, K::kScaled, B::kHeading, 1, 0, "deg, magnetic"},
      {"LOAD_FACTOR",               "/fdm/jsbsim/accelerations/Nz",                 nullptr, K::kScaled, B::kLinear, 1 / 0.0015889, 0, "g / 0.0015889"},
      {"ANGLE_OF_ATTACK",           "/fdm/jsbsim/aero/alpha-deg",                   nullptr, K::kScaled, B::kLinear, kDegree, 0, "deg x pi / 180"},
      {"SIDESLIP",                  "/fdm/jsbsim/aero/beta-deg",                    nullptr, K::kScaled, B::kLinear, kDegree, 0, "deg x pi / 180"},
      {"STALL_WARNING",             "/fdm/jsbsim/sounds/stall-horn-volume",         nullptr, K::kFlag, B::kHeld, 0, 0, "1 while the stall horn sounds, else 0"},
      {"FUEL_MAIN",                 "/consumables/fuel/tank[0]/level-gal_us",       nullptr, K::kScaled, B::kLinear, 1, 0, "US gal (left tank)"},
      {"FUEL_AUXILIARY",            "/consumables/fuel/tank[1]/level-gal_us",       nullptr, K::kScaled, B::kLinear, 1, 0, "US gal (right tank)"},
      {"FUEL_FLOW",                 "/engines/engine[0]/fuel-flow-gph",             nullptr, K::kScaled, B::kLinear, 6, 0, "US gal/h x 6"},
      {"FUEL_QUANTITY",             "/consumables/fuel/total-fuel-lbs",             nullptr, K::kScaled, B::kLinear, 1, 0, "lb"},
      {"ENGINE_RPM",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, B::kLinear, 1, 0, "rpm"},
      {"MANIFOLD_PRESSURE",         "/engines/engine[0]/mp-inhg",                   nullptr, K::kScaled, B::kLinear, 1 / 0.014139, 0, "inHg / 0.014139"},
      {"ENGINE_POWER",              "/fdm/jsbsim/propulsion/engine/power-hp",       nullptr, K::kScaled, B::kLinear, 550, 0, "hp x 550"},
      {"ENGINE_TORQUE",             "/fdm/jsbsim/propulsion/engine/power-hp",       "/engines/engine[0]/rpm", K::kRatio, B::kLinear, 5252, 0, "5252 x hp / rpm (lb ft)"},
      {"THRUST",                    "/fdm/jsbsim/propulsion/engine/thrust-lbs",     nullptr, K::kScaled, B::kLinear, 1, 0, "lbf"},
      {"OIL_PRESSURE",              "/engines/engine[0]/oil-pressure-psi",          nullptr, K::kScaled, B::kLinear, 144, 0, "psi x 144"},
      {"OIL_TEMPERATURE",           "/engines/engine[0]/oil-temperature-degf",      nullptr, K::kScaled, B::kLinear, 1, 459.67, "degF + 459.67"},
      {"CYLINDER_HEAD_TEMPERATURE", "/engines/engine[0]/cht-degf",                  nullptr, K::kScaled, B::kLinear, 1, 459.67, "degF + 459.67"},
      {"EXHAUST_GAS_TEMPERATURE",   "/engines/engine[0]/egt-degf",                  nullptr, K::kScaled, B::kLinear, 1, 459.67, "degF + 459.67"},
      {"EXHAUST_GAS_SHOWN",         "/engines/engine[0]/egt-degf",                  nullptr, K::kScaled, B::kLinear, 5.0 / 9, -160.0 / 9, "degC, (degF - 32) x 5 / 9"},
      {"OUTSIDE_AIR_TEMPERATURE",   "/environment/temperature-degc",                nullptr, K::kScaled, B::kLinear, 1, 0, "degC"},
      {"ALTIMETER_SETTING",         "/instrumentation/altimeter/setting-inhg",      nullptr, K::kScaled, B::kLinear, kInchOfMercury, 0, "inHg x 33.86389 x 16"},
      {"BATTERY_VOLTAGE",           "/systems/electrical/volts",                    nullptr, K::kScaled, B::kLinear, 1, 0, "V (main bus)"},
      {"ELEVATOR",                  "/fdm/jsbsim/fcs/elevator-pos-rad",             nullptr, K::kScaled, B::kLinear, 1, 0, "rad"},
      {"AILERONS",                  "/fdm/jsbsim/fcs/left-aileron-pos-rad",         nullptr, K::kScaled, B::kLinear, 1, 0, "rad (left aileron)"},
      // The twin-engine display shows the one engine on both of its engines, speeds and fuel
      // flow alike (a turbine speed as the engine's speed in percent of its red line).
      {"ENGINE1_N1",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, B::kLinear, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE1_N2",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, B::kLinear, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE2_N1",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, B::kLinear, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE2_N2",                "/engines/engine[0]/rpm",                       nullptr, K::kScaled, B::kLinear, kFullTurbineSpeed, 0, "rpm / 2700 x 16384"},
      {"ENGINE1_FUEL_FLOW",         "/engines/engine[0]/fuel-flow_pph",             nullptr, K::kScaled, B::kLinear, 1, 0, "lb/h"},
      {"ENGINE2_FUEL_FLOW",         "/engines/engine[0]/fuel-flow_pph",             nullptr, K::kScaled, B::kLinear, 1, 0, "lb/h"},
  };
  return feed;
}
// clang-format on

std::string recording_feed_markdown() {
  std::string table = "| host variable | recording property | conversion |\n|---|---|---|\n";
  // A ratio lists both of its properties in the middle cell, p before q.
  for (const FeedRow& row : recording_feed()) {
    std::string from = std::string("`") + row.property + "`";
    if (row.other != nullptr) from += std::string(", `") + row.other + "`";
    table += std::string("| `") + row.target + "` | " + from + " | " + row.how + " |\n";
  }
  return table;
}

std::string expected_recording_header() {
  return std::string("expected a recording's header row, whose first column is ") + kTime;
}

bool is_recording_header(const std::string& first_line) {
  // The first cell, without the blanks around it, is the sim time's path itself.
  const std::string_view cell = std::string_view(first_line).substr(0, first_line.find(','));
  const std::size_t first = cell.find_first_not_of(" \t");
  const std::size_t last = cell.find_last_not_of(" \t\r");
  return first != std::string_view::npos && cell.substr(first, last - first + 1) == kTime;
}

namespace {

// The arithmetic between two samples and of the feed is worked out in the precision the build
// works doubles out in: doubles natively, the x87 unit's 64-bit mantissas (long double) in the
// 32-bit build. Each step is written in this type, and each value rounded to a double where it
// always was, so that a step worked out once for every slot (the fraction of the way from one
// sample to the next) gives each value to its last bit.
using Wide = std::double_t;

// a and b are degrees; the value f of the way from a to b, the short way round, in the range of
// a's kind: 0 to 360 for a heading, -180 to 180 for a bank. Out of line: two slots of some forty
// are angles.
[[gnu::noinline]] Wide between_angles(double a, double b, double f, bool heading) {
  double d = std::fmod(b - a, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  Wide v = a + f * Wide{d};
  if (heading) {
    v = std::fmod(static_cast<double>(v), 360.0);
    if (v < 0) v += 360;
  } else {
    if (v > 180) v -= 360;
    if (v <= -180) v += 360;
  }
  return v;
}

// The value the fraction f of the way from b to a, in proportion to the time.
inline double linear_value(double b, double a, Wide f) {
  return static_cast<double>(b + f * (Wide{a} - b));
}

// The host value a row of the feed makes of p and q (feed_value).
inline double value_of(const ResolvedFeed& feed, double p, double q) {
  const FeedRow& row = *feed.row;
  Wide v = 0;
  switch (row.kind) {
    case FeedKind::kScaled:
      v = Wide{row.a} * p + row.b;
      break;
    case FeedKind::kRatio:
      v = q == 0 ? 0 : Wide{row.a} * p / q;
      break;
    case FeedKind::kFlag:
      v = p > row.a ? 1 : 0;
      break;
  }
  if (!feed.target.word) return static_cast<double>(v);
  const double word = std::nearbyint(static_cast<double>(v));
  return word >= -2147483648.0 && word <= 2147483647.0 ? word : 0;
}

// A time as a message quotes it: the shortest text that reads back as the same number, in plain
// digits unless it is huge.
std::string seconds_text(double seconds) {
  char text[32];
  const auto result = std::fabs(seconds) < 1e9 ? std::to_chars(text, text + sizeof text, seconds,
                                                               std::chars_format::fixed)
                                               : std::to_chars(text, text + sizeof text, seconds);
  return std::string(text, result.ptr);
}

class RecordingSource final : public FlightSource {
 public:
  explicit RecordingSource(LineReader lines) : lines_(std::move(lines)) {}

  bool start(const std::vector<std::string>& truth, std::string& error);
  const std::vector<Target>& columns() const override { return columns_; }
  const std::string& error() const override { return lines_.error(); }
  std::optional<double> truth(std::size_t i) const override {
    if (i >= truth_.size() || truth_[i] == kNone || !before_.valued || !after_.valued) {
      return std::nullopt;  // none after a row read past
    }
    return value_at(truth_[i], moment());
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A property the feed or the caller reads: its column in the recording, and how it runs.
  struct Slot {
    std::size_t column;
    Between between;
  };
  // A sample: its time, and the value of each slot. A sample read past is only checked: its
  // values are read from its row when an update first needs them.
  struct Sample {
    double time = 0;
    std::vector<double> values;
    std::string row;
    bool valued = false;
  };

  bool read(TrackRow& row) override;
  bool read_past() override { return advance(false); }
  bool advance(bool valued);
  bool read_header(std::string& error);
  std::size_t slot_of(std::size_t column, Between between);
  bool read_sample(Sample& sample, bool valued);
  bool read_row(std::string_view row, Sample& sample, bool valued);
  bool pass_plain_row(std::string_view row, Sample& sample, bool& passed);
  bool read_cell(std::size_t column, double& value);
  bool read_values(Sample& sample);
  bool check_values();
  bool value(Sample& sample);
  bool check_time(double time, std::string_view cell);
  // The present update's moment between the samples around it: at or after the later one, or
  // the fraction of the way from the earlier.
  struct Moment {
    bool at_after;
    Wide fraction;
  };
  Moment moment() const;
  inline double value_at(std::size_t slot, const Moment& moment) const;

  LineReader lines_;
  std::size_t recorded_columns_ = 0;
  std::size_t cells_read_ = 0;           // of each row: up to the last column a slot reads
  std::vector<std::string_view> cells_;  // of the header
  CellStarts row_cells_;                 // of the row being read
  std::vector<std::string> names_;       // of the recording's columns, while the header is read
  std::vector<Slot> slots_;
  std::vector<ResolvedFeed> feeds_;  // p and q by slot
  std::vector<std::size_t> truth_;   // the slot of each property asked for, or kNone
  std::vector<Target> columns_;
  std::vector<double> present_;  // each slot's value at the present update
  // The slots that run in proportion to the time, made in a loop of their own, and the others.
  std::vector<std::uint32_t> linear_slots_;
  std::vector<std::uint32_t> other_slots_;
  Sample before_;  // the samples around the present moment
  Sample after_;
  Sample next_;
  SampleTimes times_;
  double start_ = 0;  // sim time of the first sample
  long long update_ = -1;
  double time_ = 0;  // of the present update, from the first sample
  bool ended_ = false;
  std::string line_;  // the header
};

// Finds the slot for a column or adds one. The first to ask for a column decides how it runs
// between samples, and later requests share that slot whatever they pass in. This is why start
// gives the feed's rows their slots before the caller's properties: a heading asked for as truth
// then still turns the short way round.
std::size_t RecordingSource::slot_of(std::size_t column, Between between) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].column == column) return i;
  }
  slots_.push_back({column, between});
  return slots_.size() - 1;
}

bool RecordingSource::read_header(std::string& error) {
  if (!lines_.next(line_) || !is_recording_header(line_)) {
    error = lines_.error().empty() ? lines_.path() + ":1: " + expected_recording_header()
                                   : lines_.error();
    return false;
  }
  split_cells(line_, cells_);
  recorded_columns_ = cells_.size();
  names_.assign(cells_.begin(), cells_.end());
  return true;
}

bool RecordingSource::start(const std::vector<std::string>& truth, std::string& error) {
  if (!read_header(error)) return false;
  const auto column_of = [&](const char* property) -> std::size_t {
    for (std::size_t i = 1; i < names_.size(); ++i) {
      if (names_[i] == property) return i;
    }
    return kNone;
  };
  // The feed reads its properties from slots, the recording's columns it reads, by number.
  for (ResolvedFeed feed : resolve_feed(names_)) {
    feed.p = slot_of(feed.p, feed.row->between);
    if (feed.q != kNoColumn) feed.q = slot_of(feed.q, Between::kLinear);
    feeds_.push_back(feed);
    columns_.push_back(feed.target);
  }
  if (columns_.empty()) {
    error = lines_.at_line(
        "expected a column of a property the feed reads, such as /position/altitude-ft "
        "(gaugehost --reference lists them)");
    return false;
  }
  for (const std::string& property : truth) {
    const std::size_t column = column_of(property.c_str());
    truth_.push_back(column == kNone ? kNone : slot_of(column, Between::kLinear));
  }
  names_.clear();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    cells_read_ = std::max(cells_read_, slots_[i].column + 1);
    (slots_[i].between == Between::kLinear ? linear_slots_ : other_slots_)
        .push_back(static_cast<std::uint32_t>(i));
  }
  if (!read_sample(before_, true) || !read_sample(after_, true)) {
    error =
        lines_.error().empty() ? lines_.path() + ": expected at least two samples" : lines_.error();
    return false;
  }
  return true;
}

// The time of a sample: finite, later than the one before, and within the longest flight of
// the first sample, so that the updates a recording gives always come to an end.
bool RecordingSource::check_time(double time, std::string_view cell) {
  std::string problem;
  if (!times_.check(time, cell, problem)) return lines_.fail(problem);
  start_ = times_.first();
  return true;
}

// The cell of a column as a finite number; else the fault, naming the column.
bool RecordingSource::read_cell(std::size_t column, double& value) {
  const std::string_view cell = row_cells_.cell(column);
  std::string problem;
  if (parse_number(cell, value, problem) && std::isfinite(value)) return true;
  return lines_.fail("column " + std::to_string(column + 1) + ": " +
                     (problem.empty() ? not_finite_cell(cell) : problem));
}

// A recording's numbers are plain decimals, read at once; any other text through the general
// reader, which words what is wrong with it.
bool RecordingSource::read_values(Sample& sample) {
  sample.values.resize(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::size_t column = slots_[i].column;
    if (!read_plain_decimal(row_cells_.cell(column), sample.values[i]) &&
        !read_cell(column, sample.values[i])) {
      return false;
    }
  }
  sample.valued = true;
  return true;
}

// The cells the slots read are numbers, found as reading them finds them, without their values.
bool RecordingSource::check_values() {
  for (const Slot& slot : slots_) {
    double value = 0;
    if (!is_finite_number(row_cells_.cell(slot.column)) && !read_cell(slot.column, value)) {
      return false;
    }
  }
  return true;
}

// A row read past whose cells are all plain decimals is checked by that alone: each is a finite
// number, so only the count of its cells and its time are left to check. false for another row,
// which is then checked cell by cell.
bool RecordingSource::pass_plain_row(std::string_view row, Sample& sample, bool& passed) {
  std::size_t cells = 0;
  if (!plain_decimal_cells(row, cells)) return false;
  if (cells != recorded_columns_) {
    passed = lines_.fail("expected " + std::to_string(recorded_columns_) + " cells, not " +
                         std::to_string(cells));
    return true;
  }
  const std::string_view time = row.substr(0, row.find(','));
  std::string problem;
  parse_number(time, sample.time, problem);  // a plain decimal, which it always takes
  sample.row.assign(row);
  sample.valued = false;
  passed = check_time(sample.time, time);
  return true;
}

// Only the columns the feed and the caller read are found and read as numbers: the rest of a row
// is only counted.
bool RecordingSource::read_row(std::string_view row, Sample& sample, bool valued) {
  if (bool passed = false; !valued && pass_plain_row(row, sample, passed)) return passed;
  // A sample read past keeps its row, to be read when an update first needs its values.
  if (!valued) sample.row.assign(row);
  const std::size_t cells = row_cells_.find(row, cells_read_);
  if (cells != recorded_columns_) {
    return lines_.fail("expected " + std::to_string(recorded_columns_) + " cells, not " +
                       std::to_string(cells));
  }
  const std::string_view time = row_cells_.cell(0);
  std::string problem;
  if (!parse_number(time, sample.time, problem)) return lines_.fail("column 1: " + problem);
  sample.valued = false;
  if (!(valued ? read_values(sample) : check_values())) return false;
  return check_time(sample.time, time);
}

bool RecordingSource::read_sample(Sample& sample, bool valued) {
  std::string_view row;
  while (lines_.next(row)) {
    if (row.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    return read_row(row, sample, valued);
  }
  return false;
}

// The values of a sample that was read past, from its row, which was checked then.
bool RecordingSource::value(Sample& sample) {
  if (sample.valued) return true;
  row_cells_.find(sample.row, cells_read_);
  return read_values(sample);
}

RecordingSource::Moment RecordingSource::moment() const {
  const Wide t = Wide{start_} + time_;
  if (t >= after_.time) return {true, 0};
  return {false, (t - before_.time) / (Wide{after_.time} - before_.time)};
}

double RecordingSource::value_at(std::size_t slot, const Moment& moment) const {
  const double b = before_.values[slot];
  const double a = after_.values[slot];
  if (moment.at_after) return a;
  switch (slots_[slot].between) {
    case Between::kLinear:
      return linear_value(b, a, moment.fraction);
    case Between::kHeld:
      return b;
    case Between::kHeading:
    case Between::kBank:
      break;
  }
  // The angles' arithmetic has always had the fraction as a double.
  return static_cast<double>(between_angles(b, a, static_cast<double>(moment.fraction),
                                            slots_[slot].between == Between::kHeading));
}

// On to the next update: its moment, and the samples around it.
bool RecordingSource::advance(bool valued) {
  if (!lines_.error().empty() || ended_) return false;
  ++update_;
  // Each update's moment is counted from the first sample, never added up: a sum of 1/18 s
  // stops growing once the time is large enough.
  time_ = static_cast<double>(update_) / kUpdatesPerSecond;
  // The samples around this update's moment: the last at or before it, and the next.
  while (after_.time < start_ + time_) {
    if (!read_sample(next_, valued)) {
      ended_ = true;
      return false;
    }
    std::swap(before_, after_);
    std::swap(after_, next_);
  }
  return true;
}

// The moment between the samples is found once, each slot's value once (several feeds read one
// property), then each feed's.
bool RecordingSource::read(TrackRow& row) {
  if (!advance(true) || !value(before_) || !value(after_)) return false;
  const Moment now = moment();
  present_.resize(slots_.size());
  double* const present = present_.data();
  if (now.at_after) {
    std::copy(after_.values.begin(), after_.values.end(), present);
  } else {
    const double* const b = before_.values.data();
    const double* const a = after_.values.data();
    for (const std::uint32_t slot : linear_slots_) {
      present[slot] = linear_value(b[slot], a[slot], now.fraction);
    }
    for (const std::uint32_t slot : other_slots_) present[slot] = value_at(slot, now);
  }
  row.cells.resize(columns_.size());
  for (std::size_t i = 0; i < feeds_.size(); ++i) {
    const ResolvedFeed& feed = feeds_[i];
    row.cells[i] = value_of(feed, present[feed.p], feed.q == kNoColumn ? 0 : present[feed.q]);
  }
  return true;
}

}  // namespace

// Why a recording's cell that is a number is refused all the same: the updates between two
// samples are made from both, which an infinity or NaN would make NaN.
std::string not_finite_cell(std::string_view cell) {
  return "expected a finite number, not '" + quoted_start(cell) +
         "': an update takes its values from the samples around it";
}

bool SampleTimes::check(double time, std::string_view cell, std::string& problem) {
  if (!std::isfinite(time)) {
    problem = "column 1: " + not_finite_cell(cell);
    return false;
  }
  if (!started_) {
    first_ = last_ = time;
    started_ = true;
    return true;
  }
  if (!(time > last_)) {
    problem = "expected a sim time after " + seconds_text(last_) + ", the one before, not " +
              seconds_text(time);
    return false;
  }
  last_ = time;
  if ((time - first_) * kUpdatesPerSecond > static_cast<double>(kMostUpdates)) {
    problem = "expected a flight of at most " +
              std::to_string(kMostUpdates / kUpdatesPerSecond / 3600) + " hours, not a sample " +
              seconds_text(time - first_) + " s after the first";
    return false;
  }
  return true;
}

// A row is left out as a whole when either of its properties is missing, so the flight has no
// column for it. Where a header repeats a name, the first such column is used.
std::vector<ResolvedFeed> resolve_feed(const std::vector<std::string>& names) {
  const auto column_of = [&](const char* property) -> std::size_t {
    for (std::size_t i = 1; i < names.size(); ++i) {
      if (names[i] == property) return i;
    }
    return kNoColumn;
  };
  std::vector<ResolvedFeed> feeds;
  for (const FeedRow& row : recording_feed()) {
    const std::size_t p = column_of(row.property);
    const std::size_t q = row.other != nullptr ? column_of(row.other) : kNoColumn;
    if (p == kNoColumn || (row.other != nullptr && q == kNoColumn)) continue;
    Target target;
    // The wN form is tried first: w175 becomes a data-block word, and other targets are looked up
    // as variables.
    if (!parse_word_name(row.target, target.index)) {
      parse_variable(row.target, target.index);
    } else {
      target.word = true;
    }
    feeds.push_back({&row, target, p, q});
  }
  return feeds;
}

double feed_value(const ResolvedFeed& feed, double p, double q) { return value_of(feed, p, q); }

// Starting is separate from construction because it can fail; the half-made source is then dropped
// and error holds the reason.
std::unique_ptr<FlightSource> recording_source(LineReader lines,
                                               const std::vector<std::string>& truth,
                                               std::string& error) {
  auto recording = std::make_unique<RecordingSource>(std::move(lines));
  if (!recording->start(truth, error)) return nullptr;
  return recording;
}

}  // namespace gaugehost
