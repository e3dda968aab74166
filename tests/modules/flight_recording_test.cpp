// Recorded flights turned into tracks: resampled at 18 updates a second whatever moments the
// simulator wrote its samples at, each host variable in its own units and signs, angles
// interpolated the short way round, switches and clock readings held, and the same replay as
// the track the converter writes.

#include "host/flight_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "corvane_support.h"
#include "host/chart.h"
#include "host/script.h"
#include "host/script_runner.h"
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

std::map<std::string, std::size_t> columns_by_name(const gaugehost::RecordingReader& reader) {
  std::map<std::string, std::size_t> by_name;
  const auto& feed = gaugehost::recording_feed();
  std::size_t column = 0;
  for (const gaugehost::FeedRow& row : feed) {
    if (!reader.has(row.property) || (row.other && !reader.has(row.other))) continue;
    by_name[row.target] = column++;
  }
  return by_name;
}

TEST(FlightRecording, ResampledAt18UpdatesASecondInHostUnits) {
  gaugehost::RecordingReader reader;
  std::string error;
  ASSERT_TRUE(reader.open_text("r.csv", kRecording, error)) << error;
  const auto column = columns_by_name(reader);
  ASSERT_EQ(column.size(), 6u) << "only the variables the recording has properties for";
  std::vector<gaugehost::TrackRow> rows;
  gaugehost::TrackRow row;
  while (reader.next(row)) rows.push_back(row);
  EXPECT_EQ(reader.error(), "");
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

TEST(FlightRecording, RefusesWhatIsNotARecording) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "r.csv:1: expected a recording's header row"},
      {"ALTITUDE,BANK\n1,2\n", "r.csv:1: expected a recording's header row"},
      {"/sim/time/elapsed-sec,/orientation/roll-deg\n1,2\n",
       "r.csv: expected at least two samples"},
      {"/sim/time/elapsed-sec,/orientation/roll-deg\n1,2\n2,x\n",
       "r.csv:3: column 2: expected a number, not 'x'"},
      {"/sim/time/elapsed-sec,/orientation/roll-deg\n1,2\n2,nan\n",
       "r.csv:3: column 2: expected a finite number"},
      {"/sim/time/elapsed-sec,/orientation/roll-deg\n1,2\n2,3,4\n",
       "r.csv:3: expected 2 cells, not 3"},
  };
  for (const auto& c : cases) {
    gaugehost::RecordingReader reader;
    std::string error;
    EXPECT_FALSE(reader.open_text("r.csv", c.text, error)) << c.text;
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.text;
  }
  gaugehost::RecordingReader backwards;
  std::string error;
  ASSERT_TRUE(backwards.open_text(
      "r.csv", "/sim/time/elapsed-sec,/orientation/roll-deg\n1,2\n2,3\n1.5,4\n", error));
  gaugehost::TrackRow row;
  while (backwards.next(row)) {
  }
  EXPECT_EQ(backwards.error(), "r.csv:4: expected a sim time after the one before");
}

TEST(FlightRecording, ReplayingARecordingIsReplayingTheTrackItConvertsTo) {
  const std::string recording = module_path("recording_test.csv");
  const std::string track = module_path("recording_test_track.csv");
  std::ofstream(recording) << kRecording;
  std::string error;
  ASSERT_TRUE(gaugehost::convert_recording(recording, track, error)) << error;
  const auto dump = [&](const std::string& replayed) {
    gaugehost::Script script;
    std::string parse_error;
    EXPECT_TRUE(gaugehost::parse_script(
        "f.scn", "load corvane.gau\ngauge us\nreplay " + replayed + "\ndump\n", script,
        parse_error))
        << parse_error;
    gaugehost::RunOptions options;
    options.modules_folder = module_path("");
    gaugehost::Host host;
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
      gaugehost::Host host;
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
