// Replaying a flight in a script: one update per row, from the update at FROM seconds to the one
// before TO seconds, whatever kind of flight it is.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "support/module_path.h"

namespace {

// A host that keeps the altitude each update ran with, and nothing else.
class AltitudeLog : public gaugehost::ScriptHost {
 public:
  std::vector<double> altitudes;

  bool load(const std::string&, std::string&, std::string&) override { return true; }
  void unload(const std::string&) override {}
  std::vector<std::string> modules() const override { return {}; }
  std::vector<std::string> gauges_of(const std::string&) const override { return {}; }
  void supply_data_block(bool) override {}
  void install(const gaugehost::GaugeId&) override {}
  void kill(const gaugehost::GaugeId&) override {}
  bool installed(const gaugehost::GaugeId&) const override { return false; }
  void put(const gaugehost::Target& target, FLOAT64 value) override {
    if (!target.word && target.index == 73) altitude_ = value;
  }
  void update() override { altitudes.push_back(altitude_); }
  double altitude() const { return altitude_; }
  void click(const gaugehost::GaugeId&, int, int) override {}
  void print(const std::string&) override {}
  std::string dump(const gaugehost::GaugeId&) override { return ""; }
  bool snapshot(const gaugehost::GaugeId&, const std::string&, const gaugehost::DrawSize&,
                std::string&) override {
    return true;
  }
  bool set_locale(const std::string&, std::string&) override { return true; }

 private:
  double altitude_ = -1;
};

TEST(Replay, RunsFromTheUpdateAtItsStartToTheOneBeforeItsEnd) {
  const std::string track = module_path("replay_test_track.csv");
  {
    std::ofstream out(track);
    out << "ALTITUDE\n";
    for (int row = 0; row < 40; ++row) out << row << "\n";
  }
  const struct {
    const char* range;
    double first;  // the row of the first update
    std::size_t updates;
  } cases[] = {
      {"", 0, 40},
      {"from 1", 18, 22},  // update 18 is at 1 s exactly
      {"from 1 to 2", 18, 18},
      {"from 0.5", 9, 31},
      {"from 1.01", 19, 21},
      {"to 0.5", 0, 9},
      {"from 2.3", 0, 0},  // past the end (40 rows: 2.17 s): nothing
  };
  for (const auto& c : cases) {
    gaugehost::Script script;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_script("r.scn", "replay \"" + track + "\" " + c.range + "\n",
                                        script, error))
        << error;
    AltitudeLog host;
    gaugehost::RunOptions options;
    gaugehost::ScriptRun run(script, host, options, 0);
    ASSERT_TRUE(run.run()) << run.error();
    ASSERT_EQ(host.altitudes.size(), c.updates) << c.range;
    if (c.updates > 0) {
      EXPECT_EQ(host.altitudes.front(), c.first) << c.range;
    }
  }
  std::remove(track.c_str());
}

// A row that sets a variable ends a ramp of it, as a set command does; a row that leaves it empty
// lets the ramp go on.
TEST(Replay, ARowThatSetsAVariableEndsItsRamp) {
  const std::string track = module_path("replay_ramp_test.csv");
  std::ofstream(track) << "ALTITUDE,w175\n,1\n,2\n50,3\n,4\n";
  gaugehost::Script script;
  std::string error;
  ASSERT_TRUE(gaugehost::parse_script(
      "r.scn", "ramp ALTITUDE 0 90 9\nreplay \"" + track + "\"\nrun 2\n", script, error))
      << error;
  AltitudeLog host;
  gaugehost::RunOptions options;
  gaugehost::ScriptRun run(script, host, options, 0);
  ASSERT_TRUE(run.run()) << run.error();
  std::remove(track.c_str());
  EXPECT_EQ(host.altitudes, (std::vector<double>{10, 20, 50, 50, 50, 50}));
}

// A replay from S shows what the flight holds at S: a value that only rows before S give is
// applied as a replay from the start would have left it, and a row's own values win over it.
TEST(Replay, FromSAppliesWhatTheRowsBeforeItHold) {
  const std::string track = module_path("replay_from_test_track.csv");
  {
    std::ofstream out(track);
    out << "ALTITUDE,TRUE_AIRSPEED\n500,1\n";
    for (int row = 1; row < 36; ++row) out << (row == 18 ? "700" : "") << "," << row << "\n";
  }
  const struct {
    const char* range;
    std::size_t updates;
    double first;  // the altitude the first update ran with
    double after;  // and the host holds after the replay
  } cases[] = {
      {"", 36, 500, 700},
      {"from 0.5", 27, 500, 700},      // set only by the first row, 9 rows before
      {"from 0.5 to 1", 9, 500, 500},  // row 18 is at the end, not in the replay
      {"from 1.5", 9, 700, 700},       // row 18 is before the start, and the later of the two
      {"from 1", 18, 700, 700},        // starting at row 18 itself
      {"from 3", 0, -1, 700},          // past the end: the values of the whole flight
  };
  for (const auto& c : cases) {
    gaugehost::Script script;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_script("r.scn", "replay \"" + track + "\" " + c.range + "\n",
                                        script, error))
        << error;
    AltitudeLog host;
    gaugehost::RunOptions options;
    gaugehost::ScriptRun run(script, host, options, 0);
    ASSERT_TRUE(run.run()) << run.error();
    ASSERT_EQ(host.altitudes.size(), c.updates) << c.range;
    if (c.updates > 0) {
      EXPECT_EQ(host.altitudes.front(), c.first) << c.range;
    }
    EXPECT_EQ(host.altitude(), c.after) << c.range;
  }
  std::remove(track.c_str());
}

#ifndef _WIN32
// The check reads a flight once and the run replays what it read: a flight that can be read
// only once, from a pipe, is replayed whole.
TEST(Replay, TheRunReplaysWhatTheCheckRead) {
  const std::string fifo = module_path("replay_pipe_test.csv");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream out(fifo);
    out << "ALTITUDE\n";
    for (int row = 0; row < 30; ++row) out << row << "\n";
  });
  gaugehost::Script script;
  std::string error;
  ASSERT_TRUE(gaugehost::parse_script("r.scn", "replay \"" + fifo + "\"\n", script, error))
      << error;
  gaugehost::HostDriver host;
  std::ostringstream out;
  EXPECT_TRUE(gaugehost::run_script(script, host, gaugehost::RunOptions{}, out, error)) << error;
  writer.join();
  std::remove(fifo.c_str());
  EXPECT_EQ(host.tick(), 30);
  EXPECT_EQ(host.var(73), 29);
}
#endif

}  // namespace
