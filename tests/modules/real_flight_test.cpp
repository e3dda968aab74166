// Real flights through the gauges: every shipped recording of FlightGear's flight model is
// replayed through corvane (recording on the US panel, and each other panel in turn), the nine
// single gauges, brindel and tessory, and what they show is compared, update by update, with the
// flight model's own values at the same moment, in the units each readout shows, by physical
// unit conversions of the test's own (not the modules' constants).
//
// A readout that shows a value must agree with the flight model within the resolution of its
// text: half its last digit where it rounds, one unit where it truncates. A data-log row must
// agree with the flight model at the sample's update for the columns whose readouts stand
// before the Roll readout in the panel's tree, and at the update before for those after it (the
// row is written by the Roll readout, before they have run again); the test checks that the lag
// is exactly that. The Roll and Turn readouts estimate rates from whole-degree samples half a
// second apart, and are held to a bound derived from that (see RatesAgreeWithTheFlightModel).
//
// The figures (mean and worst errors per column) are printed with the test's output, as
// docs/accuracy.md tells.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "corvane_support.h"
#include "host/charts/log_reader.h"
#include "host/flights/flight_source.h"
#include "host/flights/live_flight.h"
#include "host/flights/live_send.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "recorder/log_format.h"

namespace {

using namespace corvane_test;

// ---- The flight model's values at each update ---------------------------------------------------

// The properties the checks read, by short names.
const std::vector<std::pair<const char*, const char*>> kProperties = {
    {"alt", "/position/altitude-ft"},
    {"ground", "/position/ground-elev-ft"},
    {"tas", "/fdm/jsbsim/velocities/vtrue-kts"},
    {"ias", "/fdm/jsbsim/velocities/vias-kts"},
    {"mach", "/velocities/mach"},
    {"vs", "/velocities/vertical-speed-fps"},
    {"pitch", "/orientation/pitch-deg"},
    {"roll", "/orientation/roll-deg"},
    {"heading", "/orientation/heading-magnetic-deg"},
    {"phidot", "/fdm/jsbsim/velocities/phidot-rad_sec"},
    {"psidot", "/fdm/jsbsim/velocities/psidot-rad_sec"},
    {"nz", "/fdm/jsbsim/accelerations/Nz"},
    {"alpha", "/fdm/jsbsim/aero/alpha-deg"},
    {"beta", "/fdm/jsbsim/aero/beta-deg"},
    {"horn", "/fdm/jsbsim/sounds/stall-horn-volume"},
    {"tank0", "/consumables/fuel/tank[0]/level-gal_us"},
    {"tank1", "/consumables/fuel/tank[1]/level-gal_us"},
    {"gph", "/engines/engine[0]/fuel-flow-gph"},
    {"pph", "/engines/engine[0]/fuel-flow_pph"},
    {"fuel", "/consumables/fuel/total-fuel-lbs"},
    {"rpm", "/engines/engine[0]/rpm"},
    {"mp", "/engines/engine[0]/mp-inhg"},
    {"hp", "/fdm/jsbsim/propulsion/engine/power-hp"},
    {"thrust", "/fdm/jsbsim/propulsion/engine/thrust-lbs"},
    {"oilp", "/engines/engine[0]/oil-pressure-psi"},
    {"oilt", "/engines/engine[0]/oil-temperature-degf"},
    {"cht", "/engines/engine[0]/cht-degf"},
    {"egt", "/engines/engine[0]/egt-degf"},
    {"oat", "/environment/temperature-degc"},
    {"setting", "/instrumentation/altimeter/setting-inhg"},
    {"volts", "/systems/electrical/volts"},
    {"elevator", "/fdm/jsbsim/fcs/elevator-pos-rad"},
    {"aileron", "/fdm/jsbsim/fcs/left-aileron-pos-rad"},
    {"hour", "/sim/time/utc/hour"},
    {"minute", "/sim/time/utc/minute"},
    {"second", "/sim/time/utc/second"},
};

using Values = std::map<std::string, double>;

constexpr double kKnotMph = 1.1507794480235425;
constexpr double kKnotKmh = 1.852;
constexpr double kFoot = 0.3048;
constexpr double kRadian = 57.29577951308232;
constexpr double kGallonLitres = 3.785411784;
constexpr double kHpKw = 0.745699872;
constexpr double kLbfNewton = 4.4482216152605;
constexpr double kLbftNm = 1.3558179483314;
constexpr double kInchMm = 25.4;
constexpr double kPoundKg = 0.45359237;

double torque(const Values& v) { return v.at("rpm") > 0 ? 5252 * v.at("hp") / v.at("rpm") : 0; }
double celsius(double f) { return (f - 32) * 5 / 9; }

// ---- What a readout must show
// ---------------------------------------------------------------------

enum class Text { kRounded, kTruncated };

struct Check {
  std::vector<std::string> gauges;  // where the readout stands
  int x, y;
  const char* name;
  Text text;
  std::function<double(const Values&)> truth;
  double scale = 1;      // the readout's own constant against the physical one, where they differ
  double allowance = 0;  // more than the text's resolution: rounding of a data-block word, ...
};

const std::vector<std::string> kUsLike = {"us", "gb", "kt"};
const std::vector<std::string> kMetric = {"gr", "ru"};
const std::vector<std::string> kAllFive = {"us", "gr", "gb", "ru", "kt"};

Cell cell(int column, int row) { return {column, row}; }

std::vector<Check> panel_checks() {
  const auto at = [](const char* name) { return [name](const Values& v) { return v.at(name); }; };
  const auto c = [](int column, int row) { return cell(column, row); };
  std::vector<Check> checks;
  const auto add = [&](std::vector<std::string> gauges, Cell where, const char* name, Text text,
                       std::function<double(const Values&)> truth, double allowance = 0) {
    checks.push_back({gauges, where.x(), where.y(), name, text, truth, 1, allowance});
  };
  using T = Text;
  // On the US, British and US Navy panels.
  add(kUsLike, c(1, 2), "Gal", T::kRounded, at("tank0"));
  add(kUsLike, c(1, 3), "Aux", T::kRounded, at("tank1"));
  add(kUsLike, c(1, 4), "Gph", T::kRounded, at("gph"));
  add(kUsLike, c(2, 1), "Ft", T::kTruncated, at("alt"));
  add({"us", "gb"}, c(2, 2), "MPH", T::kRounded,
      [](const Values& v) { return v.at("tas") * kKnotMph; });
  add(
      {"us", "gb"}, c(2, 3), "IAS", T::kRounded,
      [](const Values& v) { return v.at("ias") * kKnotMph; }, 0.0045);
  add({"kt"}, c(2, 2), "Ktas", T::kRounded, at("tas"));
  add({"kt"}, c(2, 3), "Kias", T::kRounded, at("ias"), 0.004);
  add(kUsLike, c(3, 5), "Fpm", T::kRounded, [](const Values& v) { return v.at("vs") * 60; });
  add(kUsLike, c(4, 2), "Hp", T::kTruncated, at("hp"));
  add(kUsLike, c(4, 3), "Torq", T::kTruncated, torque);
  add(kUsLike, c(4, 5), "Thrst", T::kTruncated, at("thrust"));
  add({"us", "kt"}, c(5, 1), "Mpsi", T::kRounded, at("mp"));
  add(kUsLike, c(5, 5), "inHg", T::kRounded, at("setting"));
  add(kUsLike, c(5, 6), "OAT F", T::kRounded,
      [](const Values& v) { return v.at("oat") * 1.8 + 32; });
  add(kUsLike, c(6, 2), "CHT", T::kTruncated, at("cht"), 0.03);
  add(kUsLike, c(6, 3), "Oil T", T::kTruncated, at("oilt"), 0.03);
  add(kUsLike, c(7, 4), "PPH", T::kRounded, at("pph"));
  add({"us", "kt"}, c(7, 5), "EGT", T::kTruncated, at("egt"), 0.03);
  // On all five.
  add(kAllFive, c(2, 4), "Hdg", T::kTruncated, at("heading"));
  add(kAllFive, c(2, 5), "Bank", T::kRounded, [](const Values& v) { return -v.at("roll"); });
  add(kAllFive, c(2, 6), "Pitch", T::kRounded, at("pitch"));
  add(kAllFive, c(3, 1), "G's", T::kRounded, at("nz"));
  // Mach is shown by 0.00004883 per host unit, a little more than 1/20480.
  checks.push_back(
      {kAllFive, c(3, 2).x(), c(3, 2).y(), "Mach", T::kRounded, at("mach"), 0.00004883 * 20480});
  add(kAllFive, c(3, 6), "AoA", T::kRounded, at("alpha"));
  add(kAllFive, c(4, 1), "Rpm", T::kTruncated, at("rpm"));
  add(kAllFive, c(4, 6), "Beta", T::kRounded, at("beta"));
  add(kAllFive, c(5, 3), "Elev", T::kRounded,
      [](const Values& v) { return v.at("elevator") * kRadian; });
  add(kAllFive, c(5, 4), "Ailrn", T::kRounded,
      [](const Values& v) { return v.at("aileron") * kRadian; });
  add(kAllFive, c(6, 4), "Oil P", T::kTruncated, at("oilp"));
  add(kAllFive, c(6, 6), "Bat", T::kRounded, at("volts"));
  // On the metric and Russian panels.
  add(kMetric, c(1, 2), "Ltr", T::kRounded,
      [](const Values& v) { return v.at("tank0") * kGallonLitres; });
  add(kMetric, c(1, 3), "Aux l", T::kRounded,
      [](const Values& v) { return v.at("tank1") * kGallonLitres; });
  add(kMetric, c(1, 4), "Ltr/h", T::kRounded,
      [](const Values& v) { return v.at("gph") * kGallonLitres; });
  add(kMetric, c(2, 1), "M", T::kTruncated, [](const Values& v) { return v.at("alt") * kFoot; });
  add(kMetric, c(2, 2), "km/h", T::kRounded,
      [](const Values& v) { return v.at("tas") * kKnotKmh; });
  add(
      kMetric, c(2, 3), "IAS km/h", T::kRounded,
      [](const Values& v) { return v.at("ias") * kKnotKmh; }, 0.0073);
  add(kMetric, c(3, 5), "mps", T::kRounded, [](const Values& v) { return v.at("vs") * kFoot; });
  add(kMetric, c(4, 2), "Kw", T::kTruncated, [](const Values& v) { return v.at("hp") * kHpKw; });
  // The metric torque divides by one rpm more than the engine turns.
  add(kMetric, c(4, 3), "Torq N m", T::kTruncated, [](const Values& v) {
    return v.at("rpm") > 0 ? 5252 * v.at("hp") / (v.at("rpm") + 1) * kLbftNm : 0;
  });
  add(kMetric, c(4, 5), "Thrst N", T::kTruncated,
      [](const Values& v) { return v.at("thrust") * kLbfNewton; });
  add(kMetric, c(5, 5), "mmHg", T::kRounded,
      [](const Values& v) { return v.at("setting") * kInchMm; });
  add(kMetric, c(5, 6), "OAT C", T::kRounded, at("oat"));
  add(
      kMetric, c(6, 2), "CHT C", T::kTruncated,
      [](const Values& v) { return celsius(v.at("cht")); }, 0.02);
  add(
      kMetric, c(6, 3), "Oil T C", T::kTruncated,
      [](const Values& v) { return celsius(v.at("oilt")); }, 0.02);
  add(kMetric, c(7, 4), "PPH kg", T::kRounded,
      [](const Values& v) { return v.at("pph") * kPoundKg; });
  add({"gr", "gb", "ru"}, c(7, 5), "EGT C", T::kRounded,
      [](const Values& v) { return celsius(v.at("egt")); });
  add({"gr"}, c(5, 1), "ATA", T::kRounded, [](const Values& v) { return v.at("mp") / 29.9213; });
  add({"ru"}, c(5, 1), "mmHg MP", T::kRounded,
      [](const Values& v) { return v.at("mp") * kInchMm; });
  add({"gb"}, c(5, 1), "Boost", T::kRounded,
      [](const Values& v) { return (v.at("mp") / 29.92 - 1) * 14.7; });
  return checks;
}

// The single gauges: airspeed, gforce and mach use constants of their own, which the scale says.
std::vector<Check> single_checks() {
  return {
      {{"airspeed"},
       0,
       0,
       "airspeed",
       Text::kTruncated,
       [](const Values& v) { return v.at("tas") * kKnotMph; },
       1.1517 / kKnotMph},
      {{"radar_alt"},
       0,
       0,
       "radar_alt",
       Text::kTruncated,
       [](const Values& v) { return v.at("alt") - v.at("ground"); }},
      {{"gforce"},
       0,
       0,
       "gforce",
       Text::kRounded,
       [](const Values& v) { return v.at("nz"); },
       0.001652893 / 0.0015889},
      {{"mach"},
       0,
       0,
       "mach",
       Text::kRounded,
       [](const Values& v) { return v.at("mach"); },
       0.0000472 * 20480},
      {{"hp"}, 0, 0, "hp", Text::kTruncated, [](const Values& v) { return v.at("hp"); }},
      {{"elevator"},
       0,
       0,
       "elevator",
       Text::kRounded,
       [](const Values& v) { return v.at("elevator") * kRadian; }},
  };
}

// ---- Reading a text
// -------------------------------------------------------------------------------

// The number a readout shows, and the resolution its text has: half its last digit where it
// rounds, a whole unit where it truncates. False for a text that is not a number.
bool read_text(const std::string& text, Text kind, double& value, double& resolution) {
  std::string number;
  for (char ch : text) {
    if (ch != ' ' && ch != 'F' && ch != 'C') number += ch;
  }
  if (number.empty() || number.find('*') != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(number.c_str(), &end);
  if (end == number.c_str() || *end != '\0') return false;
  const std::size_t point = number.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
  resolution = kind == Text::kTruncated ? 1.0 : 0.5 * std::pow(10.0, -decimals);
  return true;
}

struct Errors {
  double sum = 0;
  double worst = 0;
  long long count = 0;
  void add(double e) {
    sum += e;
    worst = std::max(worst, e);
    ++count;
  }
  double mean() const { return count ? sum / count : 0; }
};

// ---- One replay
// -----------------------------------------------------------------------------------

// The text of the string element at (x, y) of a gauge, whichever record form it has.
std::string text_at(const gaugehost::HostDriver& host, const gaugehost::Gauge* gauge, int x,
                    int y) {
  const ELEMENT_HEADER* e = host.string_at(*gauge, x, y);
  if (e == nullptr) return "(none)";
  const gaugehost::StringView view = host.string_view(e);
  return view.text ? view.text : "(no buffer)";
}

std::vector<std::string> flights() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(module_path("flights"), error)) {
    if (entry.path().extension() == ".csv") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Replay {
  std::vector<Values> truth;  // at each update
  std::map<std::string, Errors> errors;
  std::vector<std::string> failures;
};

// Opens the flight to replay, with the flight model's values of the given properties.
using OpenFlight = std::function<std::shared_ptr<gaugehost::FlightSource>(
    const std::vector<std::string>& properties, std::string& error)>;

// Replays a flight through the given gauges of corvane (the first one records), brindel and
// tessory, checking every readout after every update; calls each_update after each.
void replay(const OpenFlight& open, std::size_t least_updates,
            const std::vector<std::string>& corvane_gauges, bool record, Replay& out,
            const std::function<void(Corvane&, std::size_t)>& each_update = {}) {
  ScratchFolder folder;
  Corvane corvane;
  std::vector<gaugehost::Gauge*> gauges;
  for (const std::string& name : corvane_gauges) gauges.push_back(corvane.install(name));
  gaugehost::Gauge* twin = corvane.install(corvane.load("brindel.gau"), "brindel");
  gaugehost::Gauge* clock = corvane.install(corvane.load("tessory.gau"), "tessory");
  ASSERT_NE(twin, nullptr);
  ASSERT_NE(clock, nullptr);
  std::string error;

  std::vector<std::string> properties;
  for (const auto& [name, property] : kProperties) properties.push_back(property);
  const std::shared_ptr<gaugehost::FlightSource> recording = open(properties, error);
  ASSERT_NE(recording, nullptr) << error;
  std::vector<Check> checks = panel_checks();
  for (Check& c : single_checks()) checks.push_back(c);
  const auto gauge_named = [&](const std::string& name) -> gaugehost::Gauge* {
    for (std::size_t i = 0; i < corvane_gauges.size(); ++i) {
      if (corvane_gauges[i] == name) return gauges[i];
    }
    return nullptr;
  };
  if (record) {
    EXPECT_TRUE(corvane.click(gauges[0], kPlayX, kPlayY));
    EXPECT_TRUE(corvane.click(clock, 30, 17));  // the stopwatch times the flight
  }
  const auto fail = [&](const std::string& what) {
    if (out.failures.size() < 20) out.failures.push_back(what);
  };
  gaugehost::TrackRow row;
  std::size_t update = 0;
  while (recording->next(row)) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const gaugehost::Target& t = recording->columns()[i];
      if (!row.cells[i]) continue;
      if (t.word) {
        corvane.word(t.index, static_cast<int32_t>(*row.cells[i]));
      } else {
        corvane.set(t.index, *row.cells[i]);
      }
    }
    corvane.update();
    Values v;
    for (std::size_t i = 0; i < kProperties.size(); ++i) {
      v[kProperties[i].first] = recording->truth(i).value_or(0);
    }
    out.truth.push_back(v);
    for (const Check& c : checks) {
      for (const std::string& name : c.gauges) {
        gaugehost::Gauge* g = gauge_named(name);
        if (g == nullptr) continue;
        const std::string text = corvane.text(g, c.x, c.y);
        const double truth = c.truth(v) * c.scale;
        double shown = 0;
        double resolution = 0;
        if (!read_text(text, c.text, shown, resolution)) {
          fail(name + " " + c.name + " shows '" + text + "' for " + std::to_string(truth));
          continue;
        }
        const double off = std::fabs(shown - truth);
        out.errors[std::string(c.name)].add(off);
        if (off > resolution + c.allowance + 1e-5 * std::fabs(truth) + 1e-9) {
          std::ostringstream what;
          what << name << " " << c.name << " at update " << update << " shows '" << text << "' for "
               << truth;
          fail(what.str());
        }
      }
    }
    // The stall icon, and AoA's colour, while the horn sounds.
    for (gaugehost::Gauge* g : gauges) {
      if (g == nullptr || std::find(kPanels.begin(), kPanels.end(), g->name()) == kPanels.end()) {
        continue;
      }
      const bool warned = corvane.icon_shows(g, 201, 70) == 0x2200;
      if (warned != (v.at("horn") > 0))
        fail(std::string(g->name()) + " stall icon at update " + std::to_string(update));
      if (corvane.colour(g, cell(3, 6)) != (warned ? kRed : kGreen)) {
        fail(std::string(g->name()) + " AoA colour " +
             std::to_string(corvane.colour(g, cell(3, 6))) + " at update " +
             std::to_string(update) + (warned ? " with" : " without") + " the dot");
      }
    }
    // The twin-engine display: the one engine on both engines; the endurance reads the fuel
    // flows its readouts after it in the chain took on the update before.
    const auto twin_check = [&](int x, int y, const char* name, Text kind, double truth) {
      const std::string text = text_at(corvane.driver(), twin, x, y);
      double shown = 0;
      double resolution = 0;
      if (!read_text(text, kind, shown, resolution)) {
        fail(std::string("brindel ") + name + " shows '" + text + "'");
        return;
      }
      const double off = std::fabs(shown - truth);
      out.errors[std::string("brindel ") + name].add(off);
      if (off > resolution + 1e-5 * std::fabs(truth) + 1e-9) {
        fail(std::string("brindel ") + name + " at update " + std::to_string(update) + " shows '" +
             text + "' for " + std::to_string(truth));
      }
    };
    const double percent = v.at("rpm") / 27;
    for (int y : {65, 110}) {
      twin_check(17, y, "N1%", Text::kTruncated, percent > 115 ? 0 : percent);
      twin_check(89, y, "N2%", Text::kTruncated, percent > 115 ? 0 : percent);
      twin_check(161, y, "FF-lb", Text::kTruncated, v.at("pph"));
    }
    twin_check(273, 50, "Fuel", Text::kTruncated, v.at("fuel"));
    if (update > 0) {
      const double flow = 2 * out.truth[update - 1].at("pph");
      double hours = flow > 0 ? v.at("fuel") / flow : v.at("fuel") > 0 ? 99.9 : 0;
      if (hours >= 99.95) hours = 99.9;
      twin_check(273, 110, "Hours", Text::kRounded, hours);
    }
    // The clock as the simulator's; the stopwatch, started before the first update, the time
    // since.
    char clock_text[16];
    std::snprintf(clock_text, sizeof clock_text, "%02d:%02d:%02d", static_cast<int>(v.at("hour")),
                  static_cast<int>(v.at("minute")), static_cast<int>(v.at("second")));
    if (text_at(corvane.driver(), clock, 1, 1) != clock_text) {
      fail("tessory clock shows '" + text_at(corvane.driver(), clock, 1, 1) + "' for " +
           clock_text);
    }
    if (record) {
      char stopwatch[16];
      std::snprintf(stopwatch, sizeof stopwatch, "%8.2f", static_cast<double>(update + 1) / 18);
      if (text_at(corvane.driver(), clock, 1, 12) != stopwatch) {
        fail("tessory stopwatch shows '" + text_at(corvane.driver(), clock, 1, 12) + "' for " +
             stopwatch);
      }
    }
    if (each_update) each_update(corvane, update);
    ++update;
  }
  ASSERT_EQ(recording->error(), "");
  ASSERT_GE(update, least_updates);
  if (record) {
    EXPECT_TRUE(corvane.click(gauges[0], kPlayX, kPlayY));
  }
}

// A shipped recording, replayed as it is: at least 100 s of it.
void replay(const std::string& path, const std::vector<std::string>& corvane_gauges, bool record,
            Replay& out, const std::function<void(Corvane&, std::size_t)>& each_update = {}) {
  const auto open = [&path](const std::vector<std::string>& properties, std::string& error) {
    return gaugehost::open_flight(path, error, properties);
  };
  replay(open, 1800, corvane_gauges, record, out, each_update);
}

std::string report_table(const std::string& title, const std::map<std::string, Errors>& errors) {
  std::ostringstream out;
  out << title << "\n";
  char line[160];
  std::snprintf(line, sizeof line, "  %-12s %10s %10s %8s\n", "readout", "mean", "worst", "n");
  out << line;
  for (const auto& [name, e] : errors) {
    std::snprintf(line, sizeof line, "  %-12s %10.4f %10.4f %8lld\n", name.c_str(), e.mean(),
                  e.worst, e.count);
    out << line;
  }
  return out.str();
}

TEST(RealFlights, ThereAreShippedRecordings) { EXPECT_GE(flights().size(), 2u); }

// Every readout of every panel and single gauge that shows a flight-model value, on every
// shipped recording.
TEST(RealFlights, ReadoutsAgreeWithTheFlightModel) {
  for (const std::string& path : flights()) {
    Replay all;
    for (const char* panel : {"us", "gr", "gb", "ru", "kt"}) {
      std::vector<std::string> gauges = {panel};
      if (std::string(panel) == "us") {
        for (const std::string& single : kSingles) gauges.push_back(single);
      }
      Replay one;
      replay(path, gauges, false, one);
      for (const auto& [name, e] : one.errors) {
        Errors& total = all.errors[name];
        total.sum += e.sum;
        total.count += e.count;
        total.worst = std::max(total.worst, e.worst);
      }
      for (const std::string& f : one.failures) ADD_FAILURE() << path << ": " << f;
    }
    std::cout << report_table(std::filesystem::path(path).filename().string() +
                                  ": readouts against the flight model (|shown - model|)",
                              all.errors);
  }
}

// ---- The data log and the rates ----------------------------------------------------------------

// A column of the log that shows one flight-model value, and whether its readout stands after
// the Roll readout in the US panel's tree (its value in a row is then the update before's).
struct LogCheck {
  gaugehost::LogColumn column;
  const char* name;
  bool after_roll;
  double resolution;  // of its field: half a digit, or 1 where it truncates
  std::function<double(const Values&)> truth;
  double scale = 1;
};

std::vector<LogCheck> log_checks() {
  using C = gaugehost::LogColumn;
  const auto at = [](const char* name) { return [name](const Values& v) { return v.at(name); }; };
  return {
      {C::kTas, "TAS", false, 0.05, [](const Values& v) { return v.at("tas") * kKnotMph; }},
      {C::kIas, "IAS", false, 0.05 + 0.0045,
       [](const Values& v) { return v.at("ias") * kKnotMph; }},
      {C::kAlt, "alt", false, 1, at("alt")},
      {C::kBeta, "Beta", false, 0.005, at("beta")},
      {C::kMach, "mach", true, 0.0005, at("mach"), 0.00004883 * 20480},
      {C::kPitch, "pitch", true, 0.005, at("pitch")},
      {C::kAoa, "AoA", true, 0.005, at("alpha")},
      {C::kClimb, "climb", true, 1, [](const Values& v) { return v.at("vs") * 60; }},
      {C::kGforc, "gforc", true, 0.005, at("nz")},
      {C::kHp, "hp", true, 1, at("hp")},
      {C::kThrst, "thrst", true, 1, at("thrust")},
      {C::kTorque, "torque", true, 1, torque},
  };
}

double wrapped(double d) {
  d = std::fmod(d, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// Rows of the log against the flight model, at the sample's update or the one before, and the
// Roll and Turn readouts against the flight model's rates of bank and heading.
//
// The bound on a rate: the readout takes (A - A') * 18 / dt in whole numbers, where A and A' are
// the angle truncated to whole degrees at the sample and at the one 9 updates (half a second)
// before. Against the angle's own mean rate over that half second, (a - a') / 0.5, truncation
// moves each of A and A' by less than a degree (toward zero), so their difference by less than
// two, which is less than 4 degrees per second over half a second; dividing in whole numbers
// takes less than one more: the readout is within 5 degrees per second of the mean rate. The
// mean rate over the half second differs from the rate at its end by at most how far the rate
// strayed from it within the half second: the readout is within 5 degrees per second plus that
// of the flight model's rate at the sample.
// timed_by_updates: whether the sim time between two updates is exactly 1/18 s, as in a replay;
// a live link's samples come when the simulator sends them, so only the rate the Roll and Turn
// readouts take from what they were shown is held to its bound there.
void check_data_log(const std::string& path, const OpenFlight& open, std::size_t least_updates,
                    std::size_t least_rows, bool timed_by_updates,
                    const std::function<void(Corvane&, std::size_t)>& each_update = {}) {
  {
    std::vector<std::size_t> samples;  // the update of each row
    std::vector<int> roll_shown, turn_shown;
    std::string log;
    Replay run;
    std::vector<std::string> gauges = {"us"};
    replay(open, least_updates, gauges, true, run, [&](Corvane& corvane, std::size_t update) {
      if (each_update) each_update(corvane, update);
      static std::string last_counter;
      gaugehost::Gauge* us = corvane.driver().find({"corvane", "us"});
      const std::string counter = corvane.text(us, {1, 1});
      if (update == 0) last_counter = counter;
      if (counter != last_counter) {
        samples.push_back(update);
        roll_shown.push_back(std::stoi(corvane.text(us, {3, 3})));
        turn_shown.push_back(std::stoi(corvane.text(us, {3, 4})));
      }
      last_counter = counter;
      if (update == run.truth.size() - 1) {
        std::ifstream in(data_log::kFileName, std::ios::binary);
        log.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      }
    });
    for (const std::string& f : run.failures) ADD_FAILURE() << path << ": " << f;
    gaugehost::DataLog parsed;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_data_log("data_log.txt", log, parsed, error)) << error;
    ASSERT_EQ(parsed.rows.size(), samples.size()) << path;
    ASSERT_GT(samples.size(), least_rows);

    std::map<std::string, Errors> errors;
    std::ostringstream details;  // the lags and the rates, told after the table
    const std::vector<LogCheck> checks = log_checks();
    for (const LogCheck& c : checks) {
      long long telling = 0;  // rows where the two updates' values tell the lag apart
      for (std::size_t r = 1; r < samples.size(); ++r) {
        const std::size_t t = samples[r];
        const double logged = parsed.at(r, c.column);
        const double now = c.truth(run.truth[t]) * c.scale;
        const double before = c.truth(run.truth[t - 1]) * c.scale;
        const double expected = c.after_roll ? before : now;
        const double other = c.after_roll ? now : before;
        const double tolerance = c.resolution + 1e-5 * std::fabs(expected) + 1e-9;
        const double off = std::fabs(logged - expected);
        errors[c.name].add(off);
        if (off > tolerance) {
          ADD_FAILURE() << path << ": row " << r << " " << c.name << " " << logged << " against "
                        << expected << (c.after_roll ? " (the update before)" : "");
        }
        // Where the model moved by more than the field can hide between the two updates, the
        // row holds the one and not the other.
        if (std::fabs(now - before) > 2 * tolerance) {
          ++telling;
          EXPECT_GT(std::fabs(logged - other), c.resolution * 0.5)
              << path << ": row " << r << " " << c.name << " matches the wrong update";
        }
      }
      details << "  lag of " << c.name << (c.after_roll ? ": one update" : ": none")
              << ", told apart on " << telling << " rows\n";
    }
    // The roll column is the Roll readout's rate at the sample.
    for (std::size_t r = 0; r < samples.size(); ++r) {
      EXPECT_EQ(parsed.at(r, gaugehost::LogColumn::kRoll), roll_shown[r]) << path << " row " << r;
    }

    struct Rate {
      const char* name;
      const char* angle;
      const char* rate;
      double sign;  // of the readout against the model's angle
      const std::vector<int>& shown;
    };
    const Rate rates[] = {
        {"Roll", "roll", "phidot", 1, roll_shown},
        {"Turn", "heading", "psidot", 1, turn_shown},
    };
    for (const Rate& rate : rates) {
      Errors to_mean;
      Errors to_model;
      double worst_bound = 0;
      for (std::size_t r = 2; r < samples.size(); ++r) {
        const std::size_t t = samples[r];
        if (samples[r - 1] + 9 != t) continue;  // the gate opens every 9 updates
        const double mean =
            wrapped(run.truth[t].at(rate.angle) - run.truth[t - 9].at(rate.angle)) / 0.5;
        const double model = run.truth[t].at(rate.rate) * kRadian;
        double strayed = 0;
        for (std::size_t u = t - 9; u <= t; ++u) {
          strayed = std::max(strayed, std::fabs(run.truth[u].at(rate.rate) * kRadian - model));
        }
        const double shown = rate.sign * rate.shown[r];
        to_mean.add(std::fabs(shown - mean));
        to_model.add(std::fabs(shown - model));
        worst_bound = std::max(worst_bound, 5 + strayed);
        EXPECT_LT(std::fabs(shown - mean), 5.0)
            << path << ": " << rate.name << " at row " << r << " shows " << shown
            << " for a mean rate of " << mean;
        if (timed_by_updates) {
          EXPECT_LE(std::fabs(shown - model), 5 + strayed + 1e-6)
              << path << ": " << rate.name << " at row " << r << " shows " << shown << " for "
              << model;
        }
      }
      char line[200];
      std::snprintf(line, sizeof line,
                    "  %s: against the mean rate of the half second mean %.2f, worst %.2f "
                    "(bound 5); against the model's rate mean %.2f, worst %.2f (bound up to %.2f), "
                    "%lld samples\n",
                    rate.name, to_mean.mean(), to_mean.worst, to_model.mean(), to_model.worst,
                    worst_bound, to_model.count);
      details << line;
    }
    std::cout << report_table(std::filesystem::path(path).filename().string() +
                                  ": data-log columns against the flight model",
                              errors)
              << details.str();
  }
}

TEST(RealFlights, DataLogRowsAndRatesAgreeWithTheFlightModel) {
  for (const std::string& path : flights()) {
    const auto open = [&path](const std::vector<std::string>& properties, std::string& error) {
      return gaugehost::open_flight(path, error, properties);
    };
    check_data_log(path, open, 1800, 200, true);
  }
}

// The samples of a recording by their sim time's text, for finding a live sample in it (a
// simulator that has not started its clock yet writes several at the same time).
std::multimap<std::string, std::vector<double>> samples_by_time(const std::string& path) {
  std::multimap<std::string, std::vector<double>> samples;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '/') continue;  // a header, where the file has one
    std::vector<double> values;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) values.push_back(std::strtod(cell.c_str(), nullptr));
    samples.emplace(line.substr(0, line.find(',')), values);
  }
  return samples;
}

// The live link: the samples of a live sender, each a datagram at its sim time's moment, and the
// readouts and the data log checked against the samples the gauges were shown, update by update,
// as a replay's are. In make test the sender is our own, playing half a minute of a shipped
// recording; scripts/fly-live.sh --check runs the same test on FlightGear itself
// (GAUGES_LIVE_PORT: the port FlightGear sends to; GAUGES_LIVE_SECONDS: how long to listen;
// GAUGES_LIVE_RECORDING: FlightGear's own recording of the same run, which every sample shown
// must be a row of).
TEST(RealFlights, LiveLinkReadoutsAndDataLogAgreeWithTheFlightModel) {
  const char* fixed_port = std::getenv("GAUGES_LIVE_PORT");
  const char* seconds = std::getenv("GAUGES_LIVE_SECONDS");
  const char* own_recording = std::getenv("GAUGES_LIVE_RECORDING");
  const std::string path = module_path("flights/c172p-maneuvers.csv");
  std::thread sender;
  gaugehost::SendReport sent;
  std::string send_error;
  std::shared_ptr<gaugehost::LiveFlight> live;
  std::vector<std::vector<double>> shown;  // each new sample an update showed
  // When our sender sent each sample, by its sim time; and how long each sample shown took from
  // there to the update that showed it.
  using Clock = std::chrono::steady_clock;
  std::mutex sent_mutex;
  std::map<double, Clock::time_point> sent_at;
  std::vector<double> waits;
  const auto open = [&](const std::vector<std::string>& properties,
                        std::string& error) -> std::shared_ptr<gaugehost::FlightSource> {
    live = std::make_shared<gaugehost::LiveFlight>();
    gaugehost::LiveLimits limits;
    limits.first_wait = fixed_port ? 600 : 30;
    // FlightGear stops sending for a while as it loads its scenery and aircraft.
    limits.silence_ends = fixed_port ? 60 : 1.5;
    if (seconds) limits.seconds = std::atof(seconds);
    gaugehost::Endpoint endpoint;
    if (fixed_port) endpoint.port = std::atoi(fixed_port);
    if (!live->open(endpoint, limits, properties, error)) return nullptr;
    if (fixed_port) return live;
    const gaugehost::Endpoint to{"127.0.0.1", live->link().port()};
    sender = std::thread([&, to] {
      gaugehost::SendOptions options;
      options.from = 95;  // the climb into the steep right turn
      options.to = 125;
      options.sent = [&](double sim_time) {
        const std::lock_guard<std::mutex> lock(sent_mutex);
        sent_at[sim_time] = Clock::now();
      };
      gaugehost::send_recording(path, to, options, sent, send_error);
    });
    return live;
  };
  long long used = 0;
  check_data_log(
      fixed_port ? "FlightGear, live" : path + ", live", open, fixed_port ? 18 * 10 : 30 * 18, 40,
      false, [&](Corvane&, std::size_t) {
        if (live->link().counts().used != used) {
          shown.push_back(live->link().newest());
          const std::lock_guard<std::mutex> lock(sent_mutex);
          const auto at = sent_at.find(shown.back()[0]);
          if (at != sent_at.end()) {
            waits.push_back(std::chrono::duration<double>(Clock::now() - at->second).count());
          }
        }
        used = live->link().counts().used;
      });
  if (sender.joinable()) sender.join();
  EXPECT_EQ(send_error, "");
  const gaugehost::LiveCounts& counts = live->link().counts();
  if (!fixed_port) {
    ASSERT_GT(sent.samples, 25 * 17);
    EXPECT_EQ(counts.received, sent.samples) << "nothing lost on the loopback";
  }
  // Our sender sends each sample once; a simulator repeats a sample while its clock stands
  // still (as it loads), which the link refuses as repeated. Nothing else is refused.
  EXPECT_EQ(counts.refused() - (fixed_port ? counts.repeated : 0), 0)
      << counts.wrong_columns << " wrong columns, " << counts.not_a_number << " not numbers, "
      << counts.not_finite << " not finite, " << counts.too_long << " too long, "
      << counts.other_sender << " from a second sender, " << counts.out_of_order
      << " out of order, " << counts.repeated << " repeated";
  if (own_recording) {
    // Every sample the gauges were shown is FlightGear's own, as its recording holds it. The
    // simulator writes that file as it flies on: wait until it holds the last sample shown.
    const auto time_text = [](double t) {
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", t);
      return std::string(text);
    };
    auto own = samples_by_time(own_recording);
    for (int tries = 0; tries < 60 && !shown.empty() && !own.count(time_text(shown.back()[0]));
         ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      own = samples_by_time(own_recording);
    }
    long long found = 0;
    for (const std::vector<double>& sample : shown) {
      const auto [first, last] = own.equal_range(time_text(sample[0]));
      for (auto row = first; row != last; ++row) {
        bool same = row->second.size() == sample.size();
        for (std::size_t i = 0; same && i < sample.size(); ++i) {
          same = std::fabs(sample[i] - row->second[i]) <= 1e-9 * (1 + std::fabs(sample[i]));
        }
        if (same) {
          ++found;
          break;
        }
      }
    }
    std::printf("live link: %lld of the %zu samples shown found in FlightGear's own recording\n",
                found, shown.size());
    EXPECT_EQ(found, static_cast<long long>(shown.size()));
  }
  std::printf(
      "live link: %lld datagrams, %lld samples, %lld repeated, %lld shown, %lld "
      "replaced by a newer one before an update\n",
      counts.received, counts.accepted, counts.repeated, counts.used, counts.dropped);
  if (fixed_port) return;  // the simulator's clock of sending is not ours to read
  // From a datagram's sending to the update that shows it. The updates run half an update behind
  // the samples, which puts the median at about half an update's time (about 29 ms with the
  // update's own work, on a loaded machine too, since the updates follow the samples' phase as
  // it arrives); updates in
  // step with the samples make a sample that came just after one wait almost a whole update
  // (a median of about 52 ms), and a sample shown an update late waits longer still. The median
  // holds to three quarters of an update while the other tests load the machine; the 99th
  // percentile, which a busy machine stretches by its scheduling, only to three updates.
  std::sort(waits.begin(), waits.end());
  ASSERT_FALSE(waits.empty());
  const double median = waits[waits.size() / 2] * 1000;
  const double p99 = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)] * 1000;
  std::printf(
      "live link: from a sample's sending to the update that shows it, median %.1f ms, "
      "99th percentile %.1f ms, worst %.1f ms over %zu samples\n",
      median, p99, waits.back() * 1000.0, waits.size());
  EXPECT_LE(median, 0.75 * 1000.0 / 18);
  EXPECT_LE(p99, 3 * 1000.0 / 18);
}

// ---- Converted to a track -----------------------------------------------------------------------

// The data log a replay of flight records on the US panel, in a scratch folder.
std::string recorded_log(const std::string& flight) {
  ScratchFolder folder;
  gaugehost::Script script;
  std::string error;
  EXPECT_TRUE(gaugehost::parse_script(
      "f.scn", "load corvane.gau\ngauge us\nclick 55 9\nreplay \"" + flight + "\"\nclick 55 9\n",
      script, error))
      << error;
  gaugehost::RunOptions options;
  options.modules_folder = module_path("");
  gaugehost::HostDriver host;
  std::ostringstream out;
  EXPECT_TRUE(gaugehost::run_script(script, host, options, out, error)) << error;
  return folder.read(data_log::kFileName);
}

// convert gives a track whose replay is the recording's, to the last digit of the data log.
TEST(RealFlights, TheirConvertedTracksReplayTheSameDataLog) {
  for (const std::string& path : flights()) {
    const std::string track = std::filesystem::absolute(module_path("converted-test.csv")).string();
    std::string error;
    ASSERT_TRUE(gaugehost::convert_flight(path, track, error)) << error;
    const std::string from_recording = recorded_log(std::filesystem::absolute(path).string());
    const std::string from_track = recorded_log(track);
    EXPECT_GT(from_recording.size(), 10000u) << path;
    EXPECT_TRUE(from_recording == from_track) << path << ": the logs differ";
    std::remove(track.c_str());
  }
}

}  // namespace
