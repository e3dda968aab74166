// Scenario scripts and flight tracks: what bad input is told, and what a good script shows.

#include "host/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/module_path.h"

namespace {

using gaugehost::Host;
using gaugehost::parse_scenario;
using gaugehost::RunOptions;
using gaugehost::Scenario;

// Every case is the second line of a three-line text, between a comment and a valid run. The 2 in
// each expected message therefore shows that a comment line still counts towards the line number,
// and that one bad line fails the whole parse.
TEST(ScenarioParsing, BadLinesNameFileLineAndWhatWasExpected) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"fly 3", "flight.scn:2: unknown command 'fly'"},
      {"load", "flight.scn:2: expected load PATH"},
      {"load a b", "flight.scn:2: expected load PATH"},
      {"datablock maybe", "flight.scn:2: expected datablock on|off"},
      {"set", "flight.scn:2: expected set VARIABLE VALUE"},
      {"set AIRSPEED 3", "flight.scn:2: expected a variable token or name, not 'AIRSPEED'"},
      {"set 0 3", "flight.scn:2: expected a variable token or name, not '0'"},
      {"set 61 fast", "flight.scn:2: expected a number, not 'fast'"},
      {"set 61 1,5", "flight.scn:2: expected a number, not '1,5'"},
      {"word 256 1", "flight.scn:2: expected a word index from 0 to 255, not '256'"},
      {"word 175 4294967296",
       "flight.scn:2: expected a signed 32-bit word value, not '4294967296'"},
      {"ramp 61 0 100", "flight.scn:2: expected ramp VARIABLE FROM TO UPDATES"},
      {"ramp 61 0 100 -1",
       "flight.scn:2: expected a number of updates from 0 to 100000000, not '-1'"},
      {"run", "flight.scn:2: expected run UPDATES"},
      {"run 2.5", "flight.scn:2: expected a number of updates from 0 to 100000000, not '2.5'"},
      {"click 10", "flight.scn:2: expected click X Y"},
      {"click 10 y", "flight.scn:2: expected a pixel point X Y, not '10 y'"},
      {"snapshot out.bmp",
       "flight.scn:2: expected a snapshot file name ending in .png, not 'out.bmp'"},
      {"snapshot out.png scale 9", "flight.scn:2: expected a scale from 1 to 8, not '9'"},
      {"replay missing.csv", "flight.scn:2: cannot read flight track ./missing.csv"},
      {"dump a b", "flight.scn:2: expected dump [NAME]"},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    std::string error;
    const std::string text = std::string("# a flight\n") + c.line + "\nrun 1\n";
    EXPECT_FALSE(parse_scenario("flight.scn", text, scenario, error)) << c.line;
    // The whole message is compared, so rewording one in the parser means changing its row here
    // too.
    EXPECT_EQ(error, c.error) << c.line;
  }
}

TEST(ScenarioParsing, TracksNeedAHeaderAndNumbers) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "t.csv:1: expected a header row naming the columns"},
      {"61,speed\n",
       "t.csv:1: expected a column of a variable token or name, or wN for "
       "data-block word N, not 'speed'"},
      {"61,w175\n1,2,3\n", "t.csv:2: expected 2 cells, not 3"},
      {"61,w175\n1,x\n", "t.csv:2: expected a number in column 2, not 'x'"},
      {"61,w175\n1,2.5\n", "t.csv:2: expected a signed 32-bit word value in column 2, not '2.5'"},
  };
  for (const auto& c : cases) {
    gaugehost::Track track;
    std::string error;
    EXPECT_FALSE(gaugehost::parse_track("t.csv", c.text, track, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  gaugehost::Track track;
  std::string error;
  // One good track covers several rules: blanks around a header cell are dropped, the # line
  // yields no row, and "2,3," has the three cells the header asks for because the trailing comma
  // leaves an empty last one.
  ASSERT_TRUE(
      gaugehost::parse_track("t.csv", "TICK18, 61 ,w175\n1,,-7\n# note\n2,3,\n", track, error))
      << error;
  // This has to be an ASSERT, since the checks below index into the rows.
  ASSERT_EQ(track.rows.size(), 2u);
  // An empty cell is held as no value, distinct from a zero.
  EXPECT_FALSE(track.rows[0][1].has_value());
  EXPECT_EQ(*track.rows[0][2], -7);
  EXPECT_TRUE(track.columns[2].word);
}

// Gives back what the script printed. A script that doesn't parse returns its message as the
// output and leaves error_out untouched; a failure in run_scenario goes to error_out, which is set
// to "" on success.
std::string run(const std::string& text, std::string* error_out = nullptr) {
  Scenario scenario;
  std::string error;
  if (!parse_scenario("test.scn", text, scenario, error)) return "parse error: " + error;
  RunOptions options;
  options.modules_folder = module_path("");
  // Each call has its own Host, gone by the time it returns, so no module, variable or tick count
  // carries over from one script to the next.
  Host host;
  std::ostringstream out;
  const bool ok = gaugehost::run_scenario(scenario, host, options, out, error);
  if (error_out) *error_out = ok ? "" : error;
  return out.str();
}

// The ramp goes up by 1 an update and carries on across the two run commands: minute 9 after nine
// updates, 10 after the tenth. The other reading is the updates since the click divided by 18, so
// 9 / 18 shows 0.50 and 10 / 18 shows 0.56.
TEST(ScenarioRunning, ClicksRampsAndDumps) {
  const std::string out =
      run("load tessory.gau\n"
          "gauge tessory\n"
          "set CLOCK_HOUR 9\n"
          "ramp CLOCK_MINUTE 0 10 10   # reaches 10 on the tenth update\n"
          "click 30 17\n"
          "run 9\n"
          "dump\n"
          "run 1\n"
          "echo done\n"
          "dump tessory\n");
  EXPECT_EQ(out,
            "gauge tessory (tessory, version 610) tick 9\n"
            "   0 image  0x1000 at 0,0\n"
            "   1 string at 1,12 colour 0x00FF00 \"    0.50\"\n"
            "   2 string at 1,1 colour 0x00FF00 \"09:09:00\"\n"
            "done\n"
            "gauge tessory (tessory, version 610) tick 10\n"
            "   0 image  0x1000 at 0,0\n"
            "   1 string at 1,12 colour 0x00FF00 \"    0.56\"\n"
            "   2 string at 1,1 colour 0x00FF00 \"09:10:00\"\n");
}

TEST(ScenarioRunning, MistakesFoundBeforeAnythingRuns) {
  // Each script echoes first: the echo must not appear, since nothing runs before the check.
  const struct {
    const char* script;
    // Only the start of the message, so a row can stop before the details that follow it.
    const char* error;
  } cases[] = {
      {"echo started\nload nothere.gau\n", "test.scn:2: cannot load"},
      {"echo started\nload tessory.gau\ngauge clock\n",
       "test.scn:3: no loaded module has a gauge 'clock'"},
      {"echo started\nload tessory.gau\nclick 1 1\n", "test.scn:3: no current gauge to click"},
      {"echo started\nload tessory.gau\ngauge tessory\nsnapshot a.png\n",
       "test.scn:4: snapshots need the Windows build of gaugehost"},
      {"echo started\nload tessory.gau\nload tessory.gau\n",
       "test.scn:3: module tessory is already loaded"},
      {"echo started\nload tessory.gau\ngauge tessory\nunload tessory\ndump\n",
       "test.scn:5: no current gauge"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Empty output also proves that the script parsed, because run would otherwise return text
    // starting with "parse error: ".
    EXPECT_EQ(run(c.script, &error), "") << c.script;
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.script;
  }
}

// Each track row lasts one update, and an empty cell leaves its variable as it was. The script
// therefore sets only what a row fills in: the second row becomes 638 and 791, the third just 136,
// each followed by run 1.
TEST(ScenarioRunning, ReplayGivesTheSameDumpAsTheEquivalentScript) {
  const std::string track_path = module_path("replay_test_track.csv");
  {
    // The inner block closes the stream, so the rows are on disk before the replay reads them.
    std::ofstream track(track_path);
    track << "136,171,638,657,791\n"
             "8192,16384,1200,800,5000\n"
             ",,1300,,4990\n"
             "16384,,,,\n";
  }
  const std::string replayed =
      run("load brindel.gau\ngauge brindel\nreplay " + track_path + "\ndump\n");
  const std::string scripted =
      run("load brindel.gau\ngauge brindel\n"
          "set 136 8192\nset 171 16384\nset 638 1200\nset 657 800\nset 791 5000\nrun 1\n"
          "set 638 1300\nset 791 4990\nrun 1\n"
          "set 136 16384\nrun 1\n"
          "dump\n");
  EXPECT_EQ(replayed, scripted);
  // Neither call asks for its error, so two failed runs could both return "" and compare equal.
  // Finding a real reading rules that out.
  EXPECT_NE(replayed.find("\"2.38\""), std::string::npos) << replayed;  // 4990 lb over 2100 lb/h
  // Reached even when a check above fails, since EXPECT, unlike ASSERT, doesn't leave the test.
  std::remove(track_path.c_str());
}

}  // namespace
