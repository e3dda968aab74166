#include "chart_truth.h"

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
  double us;
  double metric;
};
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

bool lay_truth_against_log(const ModelValues& model, const std::vector<double>& altitudes,
                           const std::vector<double>& airspeeds, double first_index,
                           ChartTruth& out, std::string& error) {
  ChartTruth truth;
  truth.name = model.name;
  const std::vector<double>& model_alt = model.columns[static_cast<std::size_t>(LogColumn::kAlt)];
  const std::vector<double>& model_tas = model.columns[static_cast<std::size_t>(LogColumn::kTas)];
  if (model_alt.empty() || model_tas.empty() || altitudes.empty()) {
    error = "cannot lay " + model.name +
            " against the log: it needs the altitude and the true airspeed, and the log a row";
    return false;
  }
  // The update of the first row, and the units, where the log's altitude and airspeed lie
  // closest to the model's (each measured in its own kind of unit, feet or knots).
  double best = std::numeric_limits<double>::infinity();
  const long long updates = static_cast<long long>(model_alt.size());
  for (const bool metric : {false, true}) {
    const double to_feet = metric ? 1 / kFoot : 1;
    const double to_knots = metric ? 1 / kKnotKmh : 1 / kKnotMph;
    for (long long first = 0; first < updates; ++first) {
      double sum = 0;
      long long n = 0;
      for (std::size_t r = 0; r < altitudes.size(); ++r) {
        const long long u = first + 9 * static_cast<long long>(r);
        if (u >= updates) break;
        // The log's altitude is truncated to whole feet or metres: its middle is the estimate.
        const double altitude = altitudes[r] + (altitudes[r] < 0 ? -0.5 : 0.5);
        sum += std::fabs(altitude * to_feet - model_alt[u]) +
               std::fabs(airspeeds[r] * to_knots - model_tas[u]);
        ++n;
      }
      // A placing that leaves most rows off the recording is no placing.
      if (2 * n < static_cast<long long>(altitudes.size()) || n == 0) continue;
      if (sum / static_cast<double>(n) < best) {
        best = sum / static_cast<double>(n);
        truth.first_update = static_cast<double>(first);
        truth.metric = metric;
      }
    }
  }
  if (!std::isfinite(best)) {
    error = "cannot lay " + model.name + " against the log: the log is longer than it";
    return false;
  }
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
  out.name = file_name_of(recording_path);
  return true;
}

}  // namespace gaugehost
