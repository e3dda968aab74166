// Recorded flights turned into tracks: resampled at 18 updates a second whatever moments the
// simulator wrote its samples at, each host variable in its own units and signs, angles
// interpolated the short way round, switches and clock readings held, and the same replay as
// the track the converter writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "host/charts/chart.h"
#include "host/flights/flight_source.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "modules/corvane_support.h"
#include "support/module_path.h"

namespace {

// Samples at 0, 0.1 and 0.25 s: the heading turns through north, the bank rolls through zero,
// the stall horn comes on between them.
const std::string kRecording =
    "/sim/time/elapsed-sec,/orientation/heading-magnetic-deg,/orientation/roll-deg,"
    "/position/altitude-ft,/fdm/jsbsim/velocities/vias-kts,/fdm/jsbsim/sounds/stall-horn-volume,"
    "/sim/time/utc/second\n"
    "10.0,350.0,-10.0,1000.0,100.0,0.0,58\n"
    "10.1,358.0,-2.0,1010.0,100.0,0.6,59\n"
    "10.25,6.0,6.0,1020.0,101.0,0.0,0\n";

// The track's column of each host variable, by the name a track's header gives it.
std::map<std::string, std::size_t> columns_by_name(const gaugehost::FlightSource& source) {
  std::map<std::string, std::size_t> by_name;
  for (std::size_t i = 0; i < source.columns().size(); ++i) {
    by_name[gaugehost::column_name(source.columns()[i])] = i;
  }
  return by_name;
}

// Every row a recording's text gives, or the error that ends them ("" if none).
std::vector<gaugehost::TrackRow> rows_of(const std::string& text, std::string& error) {
  std::vector<gaugehost::TrackRow> rows;
  const auto source = gaugehost::open_flight_text("r.csv", text, error);
  if (source == nullptr) return rows;
  gaugehost::TrackRow row;
  while (source->next(row)) rows.push_back(row);
  error = source->error();
  return rows;
}

TEST(FlightRecording, ResampledAt18UpdatesASecondInHostUnits) {
  std::string error;
  const auto reader = gaugehost::open_flight_text("r.csv", kRecording, error);
  ASSERT_NE(reader, nullptr) << error;
  const auto column = columns_by_name(*reader);
  ASSERT_EQ(column.size(), 6u) << "only the variables the recording has properties for";
  const std::vector<gaugehost::TrackRow> rows = rows_of(kRecording, error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(rows.size(), 5u) << "updates at 0, 1/18, ..., 4/18 s of the 0.25 s recorded";
  const auto at = [&](std::size_t update, const char* name) {
    return *rows[update].cells[column.at(name)];
  };
  const struct {
    std::size_t update;
    const char* name;
    double value;
  } cases[] = {
      {0, "HEADING", 350.0},
      {1, "HEADING", 350.0 + 8.0 * (1.0 / 18) / 0.1},  // 354.44, on the way to 358
      {2, "HEADING", std::fmod(358.0 + 8.0 * (2.0 / 18 - 0.1) / 0.15, 360)},  // through north
      {2, "BANK", -(-2.0 + 8.0 * (2.0 / 18 - 0.1) / 0.15)},  // left wing down positive
      {0, "ALTITUDE", 1000.0 * 0.3048},
      {1, "ALTITUDE", (1000.0 + 10.0 * (1.0 / 18) / 0.1) * 0.3048},
      {0, "w175", std::nearbyint(100.0 * 1.1507794480235425 / 0.009)},  // a whole word
      {2, "STALL_WARNING", 1},  // held from the sample at 0.1 s
      {4, "STALL_WARNING", 1},  // 0.222 s: still the sample at 0.1 s
      {1, "CLOCK_SECOND", 58},  // held, not 58.55
      {2, "CLOCK_SECOND", 59},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(at(c.update, c.name), c.value, 1e-9) << c.name << " at update " << c.update;
  }
}

// Halfway between two samples a second apart (update 9), an angle has gone the short way round,
// whichever way round that is.
TEST(FlightRecording, AnglesRunTheShortWayRound) {
  const struct {
    const char* property;
    const char* variable;
    double from;
    double to;
    double halfway;  // in the host's terms
  } cases[] = {
      {"/orientation/heading-magnetic-deg", "HEADING", 350, 10, 0},  // up through north
      {"/orientation/heading-magnetic-deg", "HEADING", 10, 350, 0},  // down through north
      {"/orientation/heading-magnetic-deg", "HEADING", 100, 120, 110},
      {"/orientation/roll-deg", "BANK", 170, -170, -180},  // over on its back
      {"/orientation/roll-deg", "BANK", -170, 170, -180},
      {"/orientation/roll-deg", "BANK", -10, 30, -10},
  };
  for (const auto& c : cases) {
    std::ostringstream text;
    text << "/sim/time/elapsed-sec," << c.property << "\n0," << c.from << "\n1," << c.to << "\n";
    std::string error;
    const std::vector<gaugehost::TrackRow> rows = rows_of(text.str(), error);
    ASSERT_EQ(error, "") << c.property;
    ASSERT_EQ(rows.size(), 19u) << c.property;
    EXPECT_NEAR(*rows[9].cells[0], c.halfway, 1e-9)
        << c.variable << " from " << c.from << " to " << c.to;
  }
}

// The last update is the last one at or before the last sample: one that falls exactly on it
// is given, not stepped past.
TEST(FlightRecording, TheUpdatesEndAtTheLastSample) {
  const struct {
    const char* last;
    std::size_t rows;
    double last_second;  // held: the sample at or before the last update
  } cases[] = {
      {"0.5", 10, 8},  // update 9 is at 0.5 s exactly
      {"0.49", 9, 7},
      {"0.53", 10, 7},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::vector<gaugehost::TrackRow> rows = rows_of(
        std::string("/sim/time/elapsed-sec,/sim/time/utc/second\n0,7\n") + c.last + ",8\n", error);
    EXPECT_EQ(error, "") << c.last;
    ASSERT_EQ(rows.size(), c.rows) << c.last;
    EXPECT_EQ(*rows.back().cells[0], c.last_second) << c.last;
  }
}

// What a recording must be; times that do not advance would give updates without end.
TEST(FlightRecording, RefusesWhatIsNotARecording) {
  const std::string kRoll = "/sim/time/elapsed-sec,/orientation/roll-deg\n";
  const std::string kLong(200, '7');
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "r.csv:1: expected a header row naming the columns"},
      {"/sim/time/elapsed-sec,/position/latitude-deg\n1,2\n2,3\n",
       "r.csv:1: expected a column of a property the feed reads"},
      // A recording's first column is the sim time itself, not a name that begins with it.
      {"/sim/time/elapsed-sec-x,/position/altitude-ft\n1,2\n2,3\n",
       "r.csv:1: expected a column of a variable token or name, or wN for data-block word N, not "
       "'/sim/time/elapsed-sec-x'"},
      {kRoll + "1,2\n", "r.csv: expected at least two samples"},
      {kRoll + "1,2\n2,x\n", "r.csv:3: column 2: expected a number, not 'x'"},
      {kRoll + "1,2\n2,nan\n",
       "r.csv:3: column 2: expected a finite number, not 'nan': an update "
       "takes its values from the samples around it"},
      {kRoll + "1,2\n2,-nan\n", "r.csv:3: column 2: expected a finite number, not '-nan'"},
      {kRoll + "1,2\n2,-inf\n", "r.csv:3: column 2: expected a finite number, not '-inf'"},
      {kRoll + "1,2\n2,+-5\n", "r.csv:3: column 2: expected a number, not '+-5'"},
      {kRoll + "1,2\n2,3,4\n", "r.csv:3: expected 2 cells, not 3"},
      {kRoll + "1,2\n2,x" + kLong + "\n",
       "r.csv:3: column 2: expected a number, not 'x" + kLong.substr(0, 79) + "...'"},
      // The sim time: finite, later at every sample, the first two included.
      {kRoll + "nan,2\n2,3\n", "r.csv:2: column 1: expected a finite number, not 'nan': an update"},
      {kRoll + "1,2\ninf,3\n", "r.csv:3: column 1: expected a finite number, not 'inf'"},
      {kRoll + "1,2\n-inf,3\n", "r.csv:3: column 1: expected a finite number, not '-inf'"},
      {kRoll + "1,2\n0.5,3\n", "r.csv:3: expected a sim time after 1, the one before, not 0.5"},
      {kRoll + "1,2\n1,3\n", "r.csv:3: expected a sim time after 1, the one before, not 1"},
      {kRoll + "1,2\n2,3\n1.5,4\n",
       "r.csv:4: expected a sim time after 2, the one before, not 1.5"},
      {kRoll + "1,2\n2,3\n2,4\n", "r.csv:4: expected a sim time after 2, the one before, not 2"},
      {"/sim/time/elapsed-sec,/position/altitude-ft\n1e300,1\n1e300,2\n1e300,3\n",
       "r.csv:3: expected a sim time after 1e+300, the one before, not 1e+300"},
      {"/sim/time/elapsed-sec,/position/altitude-ft\n0,1\n1e6,2\n",
       "r.csv:3: expected a flight of at most 24 hours, not a sample 1000000 s after the first"},
      // 24 hours exactly is the longest: the sample at 86400 s is taken, the next refused.
      {kRoll + "0,2\n86400,3\n86400.001,4\n",
       "r.csv:4: expected a flight of at most 24 hours, not a sample 86400.001 s after the first"},
  };
  for (const auto& c : cases) {
    std::string error;
    rows_of(c.text, error);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text.substr(0, 200);
  }
}

// The shortest text that reads back as the same double: converting a value and reading it back
// gives the value itself, for values %.7g would have changed.
TEST(FlightRecording, ConvertWritesValuesThatReadBackExactly) {
  const std::string recording = module_path("exact_test.csv");
  const std::string track = module_path("exact_test_track.csv");
  std::ofstream(recording) << "/sim/time/elapsed-sec,/position/altitude-ft,"
                              "/orientation/pitch-deg\n0,1234.56789,-0\n1,1e-300,0.1\n";
  std::string error;
  ASSERT_TRUE(gaugehost::convert_flight(recording, track, error)) << error;
  const auto from_recording = gaugehost::open_flight(recording, error);
  const auto from_track = gaugehost::open_flight(track, error);
  ASSERT_NE(from_track, nullptr) << error;
  gaugehost::TrackRow a;
  gaugehost::TrackRow b;
  std::size_t rows = 0;
  while (from_recording->next(a)) {
    ASSERT_TRUE(from_track->next(b)) << "row " << rows;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
      EXPECT_EQ(std::memcmp(&*a.cells[i], &*b.cells[i], sizeof(double)), 0)
          << "row " << rows << " column " << i << ": " << *a.cells[i] << " " << *b.cells[i];
    }
    ++rows;
  }
  EXPECT_FALSE(from_track->next(b));
  EXPECT_EQ(rows, 19u);
  std::remove(recording.c_str());
  std::remove(track.c_str());
}

TEST(FlightRecording, ReplayingARecordingIsReplayingTheTrackItConvertsTo) {
  const std::string recording = module_path("recording_test.csv");
  const std::string track = module_path("recording_test_track.csv");
  std::ofstream(recording) << kRecording;
  std::string error;
  ASSERT_TRUE(gaugehost::convert_flight(recording, track, error)) << error;
  const auto dump = [&](const std::string& replayed) {
    gaugehost::Script script;
    std::string parse_error;
    EXPECT_TRUE(gaugehost::parse_script(
        "f.scn", "load corvane.gau\ngauge us\nreplay " + replayed + "\ndump\n", script,
        parse_error))
        << parse_error;
    gaugehost::RunOptions options;
    options.modules_folder = module_path("");
    gaugehost::HostDriver host;
    std::ostringstream out;
    std::string run_error;
    EXPECT_TRUE(gaugehost::run_script(script, host, options, out, run_error)) << run_error;
    return out.str();
  };
  const std::string from_recording = dump(recording);
  EXPECT_EQ(from_recording, dump(track));
  // Ft at the last update, 2/9 s in: 1010 ft + 10 ft x (2/9 - 0.1) / 0.15.
  EXPECT_NE(from_recording.find("\" 1018\""), std::string::npos) << from_recording;
  std::remove(recording.c_str());
  std::remove(track.c_str());
}

// The chart of a log that a replay of a recording wrote, with the flight model's lines under its
// own: laid at the update of the first row, in the units of the panel that recorded.
TEST(FlightRecording, TheChartLaysTheFlightModelUnderTheLog) {
  std::ostringstream text;
  text << "/sim/time/elapsed-sec,/position/altitude-ft,/fdm/jsbsim/velocities/vtrue-kts,"
          "/fdm/jsbsim/velocities/vias-kts\n";
  for (int i = 0; i <= 200; ++i) {  // 20 s, climbing and speeding up
    text << 100 + 0.1 * i << "," << 1000 + 3.0 * i << "," << 90 + 0.1 * i << "," << 88 << "\n";
  }
  const std::string recording = module_path("truth_test_recording.csv");
  std::ofstream(recording) << text.str();
  for (const char* panel : {"us", "gr"}) {
    corvane_test::ScratchFolder folder;
    gaugehost::Script script;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_script("f.scn",
                                        std::string("load corvane.gau\ngauge ") + panel +
                                            "\nclick 55 9\nreplay " + recording + "\nclick 55 9\n",
                                        script, error))
        << error;
    gaugehost::RunOptions options;
    options.modules_folder = module_path("");
    {
      gaugehost::HostDriver host;
      std::ostringstream out;
      ASSERT_TRUE(gaugehost::run_script(script, host, options, out, error)) << error;
    }
    ASSERT_TRUE(gaugehost::write_chart("data_log.txt", "chart.svg", error, recording)) << error;
    const std::string svg = folder.read("chart.svg");
    // The first sample is taken at the update whose tick is 9, the tenth of the replay.
    EXPECT_NE(svg.find(std::string("its update 9 at the first row, in ") +
                       (std::string(panel) == "us" ? "US" : "metric") + " units"),
              std::string::npos)
        << panel << ": " << svg.substr(0, 1200);
    EXPECT_NE(svg.find("data-column=\"alt\" data-model=\"true\""), std::string::npos) << panel;
    EXPECT_NE(svg.find("data-column=\"TAS\" data-model=\"true\""), std::string::npos) << panel;
  }
  std::remove(recording.c_str());
}

}  // namespace
