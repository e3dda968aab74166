// A session kept as a script: the host's own updates as runs, a flight's rows as replays that take
// exactly those rows when gaugehost runs them, dumps at each step only with expectations, and a
// record that stops, saying so, once it outgrows its bounds.

#include "host/serve/session_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/core.h"
#include "host/core/host_driver.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"

namespace {

using gaugehost::serve::SessionScript;

// The script's lines but its heading's comments.
std::string body(const std::string& script) {
  std::istringstream in(script);
  std::string out;
  std::string l;
  while (std::getline(in, l)) {
    if (l.rfind("# A workbench session", 0) == 0 || l.rfind("# DIR ", 0) == 0) continue;
    out += l + "\n";
  }
  return out;
}

TEST(SessionScript, ChangesKeptInOrderWithTheUpdatesBetween) {
  const SessionScript::Flight turn{"/flights/turn.csv", "turn.csv", 100};
  const SessionScript::Flight upload{"", "mine.csv", 50};
  SessionScript s;
  s.begin({"load corvane.gau"});
  s.line("gauge us corvane");
  for (int i = 0; i < 3; ++i) s.update();
  s.line("set BANK 30");
  s.step({{"us", "gauge us ...\n"}});
  for (std::size_t r = 0; r < 10; ++r) s.row(1, turn, r);    // from the start
  for (std::size_t r = 40; r < 100; ++r) s.row(1, turn, r);  // a scrub forward, to the end
  s.update();
  for (std::size_t r = 3; r < 5; ++r) s.row(2, upload, r);
  s.line("dump us", "gauge us (typed)\n");
  s.row(2, upload, 5);  // the play head, still moving: shown as it stands
  EXPECT_EQ(body(s.text(false).script),
            "load corvane.gau\n"
            "gauge us corvane\n"
            "run 3\n"
            "set BANK 30\n"
            "replay /flights/turn.csv to 0.5277777777777778\n"
            "replay /flights/turn.csv from 2.1944444444444446\n"
            "run 1\n"
            "# mine.csv was uploaded to the workbench: this script reads it from its own folder.\n"
            "replay mine.csv from 0.1388888888888889 to 0.25\n"
            "dump us\n"
            "replay mine.csv from 0.25 to 0.3055555555555556\n");
  EXPECT_EQ(s.text(false).output, "gauge us (typed)\n");
  const SessionScript::Text with = s.text(true);
  EXPECT_NE(with.script.find("set BANK 30\ndump us\nreplay"), std::string::npos) << with.script;
  EXPECT_EQ(with.output, "gauge us ...\ngauge us (typed)\n");
  EXPECT_EQ(with.steps, 1u);
}

// The seconds written for a run of rows take exactly those rows, as gaugehost reads them: a
// flight whose minute column is its row number, replayed in pieces, shows the last row of each.
TEST(SessionScript, AReplayOfRowsTakesExactlyThoseRows) {
  ScratchDir dir("session-script");
  const std::size_t rows = 200;
  const std::string flight = (dir.path() / "minutes.csv").string();
  {
    std::ofstream f(flight);
    f << "CLOCK_MINUTE,CLOCK_HOUR\n";
    for (std::size_t r = 0; r < rows; ++r) f << r << "," << (r % 2 ? "" : "1") << "\n";
  }
  const SessionScript::Flight f{flight, "minutes.csv", rows};
  const std::size_t cuts[] = {0, 1, 2, 17, 18, 19, 35, 36, 37, 54, 162, 199, 200};
  for (std::size_t a : cuts) {
    for (std::size_t b : cuts) {
      if (b <= a) continue;
      SessionScript s;
      s.begin({"load tessory.gau", "gauge tessory"});
      for (std::size_t r = a; r < b; ++r) s.row(1, f, r);
      s.line("dump");
      gaugehost::Script script;
      std::string error;
      ASSERT_TRUE(gaugehost::parse_script(flight + ".scn", s.text(false).script, script, error))
          << error;
      gaugehost::RunOptions options;
      options.modules_folder = module_path("");
      std::ostringstream out;
      {
        gaugehost::HostDriver host;
        ASSERT_TRUE(gaugehost::run_script(script, host, options, out, error)) << error;
      }
      // tessory's clock shows hour:minute:second; the rows before a leave the hour they set.
      char clock[16];
      std::snprintf(clock, sizeof clock, "\"%02zu:%02zu:00\"", std::size_t{1}, b - 1);
      EXPECT_NE(out.str().find("tick " + std::to_string(b - a) + "\n"), std::string::npos)
          << a << " to " << b << ":\n"
          << s.text(false).script << out.str();
      if (b - 1 < 60) {
        EXPECT_NE(out.str().find(clock), std::string::npos)
            << a << " to " << b << ": " << out.str();
      }
    }
  }
}

TEST(SessionScript, ARecordThatOutgrowsItsBoundsStopsAndSaysSo) {
  SessionScript s;
  s.begin({});
  const std::string big(1 << 20, 'x');
  for (int i = 0; i < 40; ++i) s.line("echo x", big);
  const SessionScript::Text t = s.text(true);
  EXPECT_TRUE(t.full);
  EXPECT_LE(t.output.size(), SessionScript::kMostBytes);
  const std::string ending = "the script ends here.\n";
  EXPECT_EQ(t.script.substr(t.script.size() - ending.size()), ending);
  const std::size_t version = s.version();
  s.update();
  s.line("set BANK 1");
  EXPECT_EQ(s.text(true).script, t.script) << "nothing more is kept";
  EXPECT_GE(s.version(), version);
}

}  // namespace
