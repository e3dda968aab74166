#include "chart_truth.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "host/base/files.h"
#include "host/flights/flight_source.h"

namespace gaugehost {

namespace {

constexpr double kKnotMph = 1.1507794480235425;
constexpr double kKnotKmh = 1.852;
constexpr double kFoot = 0.3048;
constexpr double kRadian = 57.29577951308232;

// A column of the log from the model's properties, in US units and metric ones.
struct ModelColumn {
  LogColumn column;
  const char* property;
  // Factors from the property's unit to the log's, for a log in US units and for one in metric
  // units.
  double us;
  double metric;
};
// The climb row shows why both factors are needed: 10 feet a second are 600 feet a minute in a US
// log, but 3.048 metres a second in a metric one.
constexpr ModelColumn kModelColumns[] = {
    {LogColumn::kTas, "/fdm/jsbsim/velocities/vtrue-kts", kKnotMph, kKnotKmh},
    {LogColumn::kIas, "/fdm/jsbsim/velocities/vias-kts", kKnotMph, kKnotKmh},
    {LogColumn::kMach, "/velocities/mach", 1, 1},
    {LogColumn::kAlt, "/position/altitude-ft", 1, kFoot},
    {LogColumn::kPitch, "/orientation/pitch-deg", 1, 1},
    {LogColumn::kAoa, "/fdm/jsbsim/aero/alpha-deg", 1, 1},
    {LogColumn::kBeta, "/fdm/jsbsim/aero/beta-deg", 1, 1},
    {LogColumn::kClimb, "/velocities/vertical-speed-fps", 60, kFoot},
    {LogColumn::kGforc, "/fdm/jsbsim/accelerations/Nz", 1, 1},
    {LogColumn::kRoll, "/fdm/jsbsim/velocities/phidot-rad_sec", kRadian, kRadian},
    {LogColumn::kHp, "/fdm/jsbsim/propulsion/engine/power-hp", 1, 0.745699872},
    {LogColumn::kThrst, "/fdm/jsbsim/propulsion/engine/thrust-lbs", 1, 4.4482216152605},
};

}  // namespace

bool ModelValues::empty() const {
  for (const std::vector<double>& c : columns) {
    if (!c.empty()) return false;
  }
  return true;
}

std::size_t ModelValues::bytes() const {
  std::size_t total = 0;
  for (const std::vector<double>& c : columns) total += c.capacity() * sizeof(double);
  return total;
}

std::size_t model_values_bytes(std::size_t updates) {
  return updates * std::size(kModelColumns) * sizeof(double);
}

bool read_model_values(const std::string& path, const std::string* text, ModelValues& out,
                       std::string& error, std::size_t updates) {
  std::vector<std::string> properties;
  for (const ModelColumn& m : kModelColumns) properties.push_back(m.property);
  const std::unique_ptr<FlightSource> flight =
      text != nullptr ? open_flight_text(path, *text, error, properties)
                      : open_flight(path, error, properties);
  if (flight == nullptr) return false;
  ModelValues model;
  model.name = file_name_of(path);
  TrackRow row;
  while (flight->next(row)) {
    bool any = false;
    for (std::size_t i = 0; i < std::size(kModelColumns); ++i) {
      if (const std::optional<double> value = flight->truth(i)) {
        std::vector<double>& column =
            model.columns[static_cast<std::size_t>(kModelColumns[i].column)];
        if (column.empty()) column.reserve(updates);
        column.push_back(*value);
        any = true;
      }
    }
    // A flight whose first row carries no model value is a track: none of its rows will.
    if (!any && flight->update() == 0) break;
  }
  if (!flight->error().empty()) {
    error = flight->error();
    return false;
  }
  out = std::move(model);
  return true;
}

namespace {

// Where the log's first row might lie on the model: at update `first`, read in metric units or
// US ones, and how far the log's rows lie from the model there (the mean over the rows that fall
// on the recording).
struct Placing {
  double mean = std::numeric_limits<double>::infinity();
  bool metric = false;
  long long first = 0;

  // The better of two: the closer, and of two as close the one the search meets first (US
  // units before metric ones, an earlier update before a later one).
  bool operator<(const Placing& o) const {
    if (mean != o.mean) return mean < o.mean;
    if (metric != o.metric) return !metric;
    return first < o.first;
  }
};

// The log's altitudes and airspeeds against the model's, with the log's first row at update
// `first`, over the rows `rows` names (indices into the log's rows).
class LogCourse {
 public:
  LogCourse(const ModelValues& model, const std::vector<double>& altitudes,
            const std::vector<double>& airspeeds)
      : alt_(model.columns[static_cast<std::size_t>(LogColumn::kAlt)]),
        tas_(model.columns[static_cast<std::size_t>(LogColumn::kTas)]),
        altitudes_(altitudes),
        airspeeds_(airspeeds) {}

  long long updates() const { return static_cast<long long>(std::min(alt_.size(), tas_.size())); }
  std::size_t rows() const { return altitudes_.size(); }

  // Infinity for a placing that leaves most of the log's rows off the recording: no placing.
  Placing at(long long first, bool metric, const std::vector<std::size_t>& rows) const {
    Placing p;
    p.first = first;
    p.metric = metric;
    const long long on =
        std::min(static_cast<long long>(altitudes_.size()), (updates() - first + 8) / 9);
    if (on <= 0 || 2 * on < static_cast<long long>(altitudes_.size())) return p;
    const double to_feet = metric ? 1 / kFoot : 1;
    const double to_knots = metric ? 1 / kKnotKmh : 1 / kKnotMph;
    double sum = 0;
    long long n = 0;
    for (const std::size_t r : rows) {
      const auto u = static_cast<std::size_t>(first + 9 * static_cast<long long>(r));
      if (static_cast<long long>(u) >= updates()) break;
      // The log's altitude is truncated to whole feet or metres: its middle is the estimate.
      const double altitude = altitudes_[r] + (altitudes_[r] < 0 ? -0.5 : 0.5);
      sum +=
          std::fabs(altitude * to_feet - alt_[u]) + std::fabs(airspeeds_[r] * to_knots - tas_[u]);
      ++n;
    }
    if (n > 0) p.mean = sum / static_cast<double>(n);
    return p;
  }

 private:
  const std::vector<double>& alt_;
  const std::vector<double>& tas_;
  const std::vector<double>& altitudes_;
  const std::vector<double>& airspeeds_;
};

// Rows spread evenly over the log, first and last among them: at most `most`, in order.
std::vector<std::size_t> spread_rows(std::size_t rows, std::size_t most) {
  std::vector<std::size_t> picked;
  if (rows <= most) {
    for (std::size_t r = 0; r < rows; ++r) picked.push_back(r);
    return picked;
  }
  for (std::size_t k = 0; k < most; ++k) picked.push_back(k * (rows - 1) / (most - 1));
  return picked;
}

// Rows of the log a placing is first measured on, and how many placings are then measured on
// every row: enough that the best is among them, few enough that the search stays linear in
// the flight.
constexpr std::size_t kRowsMeasuredFirst = 64;
constexpr std::size_t kPlacingsMeasuredWhole = 16;
constexpr long long kUpdatesBetweenGivingUp = 4096;

}  // namespace

bool lay_truth_against_log(const ModelValues& model, const std::vector<double>& altitudes,
                           const std::vector<double>& airspeeds, double first_index,
                           ChartTruth& out, std::string& error,
                           const std::function<bool()>& give_up) {
  ChartTruth truth;
  truth.name = model.name;
  const LogCourse course(model, altitudes, airspeeds);
  if (course.updates() == 0 || model.columns[static_cast<std::size_t>(LogColumn::kTas)].empty() ||
      altitudes.empty()) {
    error = "cannot lay " + model.name +
            " against the log: it needs the altitude and the true airspeed, and the log a row";
    return false;
  }
  // The update of the first row, and the units, where the log's altitude and airspeed lie
  // closest to the model's (each measured in its own kind of unit, feet or knots). Every
  // placing is measured first on a few rows spread over the log; the closest of those on every
  // row, and the ones around the closest of all.
  const std::vector<std::size_t> few = spread_rows(course.rows(), kRowsMeasuredFirst);
  const std::vector<std::size_t> all = spread_rows(course.rows(), course.rows());
  std::vector<Placing> closest;  // by their few rows, the closest first
  for (const bool metric : {false, true}) {
    for (long long first = 0; first < course.updates(); ++first) {
      if (first % kUpdatesBetweenGivingUp == 0 && give_up && give_up()) {
        error = "gave up laying " + model.name + " against the log";
        return false;
      }
      const Placing p = course.at(first, metric, few);
      if (!std::isfinite(p.mean)) continue;
      if (closest.size() == kPlacingsMeasuredWhole && !(p < closest.back())) continue;
      closest.insert(std::upper_bound(closest.begin(), closest.end(), p), p);
      if (closest.size() > kPlacingsMeasuredWhole) closest.pop_back();
    }
  }
  Placing best;
  for (const Placing& p : closest) best = std::min(best, course.at(p.first, p.metric, all));
  for (long long first = best.first - 9; std::isfinite(best.mean) && first <= best.first + 9;
       ++first) {
    if (first >= 0 && first < course.updates()) {
      best = std::min(best, course.at(first, best.metric, all));
    }
  }
  if (!std::isfinite(best.mean)) {
    error = "cannot lay " + model.name + " against the log: the log is longer than it";
    return false;
  }
  truth.first_update = static_cast<double>(best.first);
  truth.metric = best.metric;
  truth.first_index = first_index;
  for (const ModelColumn& m : kModelColumns) {
    std::vector<double> values = model.columns[static_cast<std::size_t>(m.column)];
    const double factor = truth.metric ? m.metric : m.us;
    for (double& v : values) v *= factor;
    truth.columns[static_cast<std::size_t>(m.column)] = std::move(values);
  }
  out = std::move(truth);
  return true;
}

bool read_chart_truth(const std::string& recording_path, const std::vector<double>& altitudes,
                      const std::vector<double>& airspeeds, double first_index, ChartTruth& out,
                      std::string& error) {
  ModelValues model;
  if (!read_model_values(recording_path, nullptr, model, error)) return false;
  // Named by its path, as the chart's messages always have.
  model.name = recording_path;
  if (!lay_truth_against_log(model, altitudes, airspeeds, first_index, out, error)) return false;
  // The laid result took over the model's name, which is the whole path here, so it is cut back to
  // the file name.
  out.name = file_name_of(recording_path);
  return true;
}

}  // namespace gaugehost
