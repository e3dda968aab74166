// A script in pieces (the workbench's console): lines written back as scripts read them, pieces
// that run as the one script they make up, the messages a script gives, and the host's own
// updates between the pieces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/files.h"
#include "host/core/core.h"
#include "host/core/host_driver.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "support/module_path.h"

namespace {

using gaugehost::HostDriver;
using gaugehost::RunOptions;
using gaugehost::Script;
using gaugehost::ScriptConsole;

RunOptions options() {
  RunOptions o;
  o.modules_folder = module_path("");
  return o;
}

std::string one_line(const std::string& line) {
  Script script;
  std::string error;
  if (!gaugehost::parse_script("t.scn", line + "\n", script, error)) return "parse error: " + error;
  if (script.commands.size() != 1) return "not one command";
  return gaugehost::command_line(script.commands[0]);
}

TEST(ScriptConsole, CommandsWrittenBackReadAsTheSameCommands) {
  const struct {
    const char* line;
    const char* written;
  } cases[] = {
      {"set   BANK   30", "set BANK 30"},
      {"load \"my gauges/corvane.gau\"", "load \"my gauges/corvane.gau\""},
      {"load \"a \\\"b\\\" \\\\c.gau\"", "load \"a \\\"b\\\" \\\\c.gau\""},
      {"load C:\\modules\\a.gau", "load \"C:\\\\modules\\\\a.gau\""},
      {"load \"a#b.gau\"", "load \"a#b.gau\""},
      {"snapshot out.png   height 40", "snapshot out.png height 40"},
      {"replay hard-turn.csv from 1.5 to 3", "replay hard-turn.csv from 1.5 to 3"},
      {"ramp w175 0 100 18  # a comment", "ramp w175 0 100 18"},
      {"echo two  blanks kept", "echo two  blanks kept"},
      {"echo \"  indented\"", "echo \"  indented\""},
      {"echo say \"#1\" now", "echo \"say #1 now\""},
      {"echo \"\"", "echo \"\""},
      {"dump", "dump"},
      {"gauge us corvane", "gauge us corvane"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string written = one_line(cases[i].line);
    EXPECT_EQ(written, cases[i].written) << "row " << i;
    EXPECT_EQ(one_line(written), written) << "row " << i << ": read back";
  }
}

TEST(ScriptConsole, NumbersWrittenReadBackAsTheSameDouble) {
  const double values[] = {0.1, -0.0, 1e-300, 123456789.125, 1.0 / 3.0, 2.5e15, -1e308};
  for (double v : values) {
    Script script;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_script("t.scn", "set BANK " + gaugehost::script_number(v) + "\n",
                                        script, error))
        << error;
    EXPECT_EQ(script.commands[0].arg(1).number, v) << gaugehost::script_number(v);
  }
  for (const char* text : {"nan", "inf", "-inf"}) {
    Script script;
    std::string error;
    const double v = std::string(text) == "nan" ? NAN : std::strtod(text, nullptr);
    EXPECT_EQ(gaugehost::script_number(v), text);
    EXPECT_TRUE(
        gaugehost::parse_script("t.scn", std::string("set BANK ") + text + "\n", script, error))
        << error;
  }
}

// Each line of a script typed into a console, one piece each: the pieces print what the whole
// script prints, and the host ends where the script leaves it.
TEST(ScriptConsole, LinesOneAtATimeRunAsTheirScript) {
  const std::vector<std::string> lines = {
      "load tessory.gau",
      "load corvane.gau",
      "gauge tessory",
      "set CLOCK_HOUR 9",
      "ramp CLOCK_MINUTE 0 10 10",
      "click 30 17",
      "run 4",
      "dump",
      "gauge us corvane",
      "set BANK 30",
      "run 5",
      "dump tessory",
      "echo between",
      "dump us",
      "kill tessory",
      "run 2",
      "dump tessory",
  };
  std::string whole;
  for (const std::string& line : lines) whole += line + "\n";
  Script script;
  std::string error;
  ASSERT_TRUE(gaugehost::parse_script("whole.scn", whole, script, error)) << error;
  std::ostringstream expected;
  double script_tick = 0;
  {
    HostDriver script_host;  // one host may drive modules at a time
    ASSERT_TRUE(gaugehost::run_script(script, script_host, options(), expected, error)) << error;
    script_tick = script_host.tick();
  }

  HostDriver driver;
  ScriptConsole console(driver, options(), module_path(""));
  std::string printed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ScriptConsole::Ran ran = console.run("console", lines[i], static_cast<int>(i + 1));
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(ran.lines, std::vector<std::string>{lines[i]}) << "line " << i + 1;
    printed += ran.output;
  }
  EXPECT_EQ(printed, expected.str());
  EXPECT_EQ(driver.tick(), script_tick);
}

// A piece is checked whole before any of it runs, and its messages are a script's, at the line
// the console counts.
TEST(ScriptConsole, APieceWithAMistakeRunsNoneOfIt) {
  HostDriver driver;
  ScriptConsole console(driver, options(), module_path(""));
  ASSERT_TRUE(console.run("console", "load tessory.gau\ngauge tessory").ok);
  const struct {
    const char* text;
    int first_line;
    const char* error;
  } cases[] = {
      {"set CLOCK_HOUR 7\ndump nothere", 3,
       "console:4: no gauge 'nothere' has been opened; open it with: gauge nothere"},
      {"set CLOCK_HOUR 7\nfly 3", 5, "console:6: unknown command 'fly'"},
      {"set CLOCK_HOUR 7\nload tessory.gau", 7, "console:8: module tessory is already loaded"},
      {"set CLOCK_HOUR 7\nunload tessory\nclick 30 17", 9,
       "console:11: no current gauge to click; open one with: gauge NAME"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ScriptConsole::Ran ran = console.run("console", cases[i].text, cases[i].first_line);
    EXPECT_FALSE(ran.ok) << "row " << i;
    EXPECT_EQ(ran.error, cases[i].error) << "row " << i;
    EXPECT_TRUE(ran.lines.empty()) << "row " << i;
    EXPECT_EQ(driver.var(CLOCK_HOUR), 0) << "row " << i << ": nothing ran";
  }
  // The piece's check started where the console stands: tessory is loaded and current.
  const ScriptConsole::Ran ran = console.run("console", "set CLOCK_HOUR 7\nrun 1\ndump", 12);
  ASSERT_TRUE(ran.ok) << ran.error;
  EXPECT_NE(ran.output.find("\"07:00:00\""), std::string::npos) << ran.output;
}

// Between the pieces the host runs updates of its own: a ramp moves on with them as it would
// over a script's run, a value set from elsewhere ends it, and a gauge opened elsewhere is the
// one a click reaches.
TEST(ScriptConsole, TheHostsOwnUpdatesMoveTheRamps) {
  HostDriver driver;
  ScriptConsole console(driver, options(), module_path(""));
  ASSERT_TRUE(console.run("console", "load tessory.gau\nramp CLOCK_MINUTE 0 10 10").ok);
  for (int i = 0; i < 4; ++i) {
    console.before_update();
    driver.update();
  }
  EXPECT_EQ(driver.var(CLOCK_MINUTE), 4);
  console.value_set({false, CLOCK_MINUTE});
  driver.set_var(CLOCK_MINUTE, 30);
  console.before_update();
  driver.update();
  EXPECT_EQ(driver.var(CLOCK_MINUTE), 30) << "the ramp ended with the value set";

  EXPECT_FALSE(console.current());
  driver.install(*driver.find({"tessory", "tessory"}));
  console.gauge_opened({"tessory", "tessory"});
  const ScriptConsole::Ran ran = console.run("console", "click 30 17\nrun 18\ndump", 1);
  ASSERT_TRUE(ran.ok) << ran.error;
  EXPECT_NE(ran.output.find("\"    1.00\""), std::string::npos) << ran.output;
  console.module_unloaded("tessory");
  EXPECT_FALSE(console.current());
}

// A flight's path is read from the console's folder: the line kept of it names it from the root.
TEST(ScriptConsole, AFlightIsKeptByItsWholePath) {
  HostDriver driver;
  ScriptConsole console(driver, options(), module_path("flights"));
  const ScriptConsole::Ran ran =
      console.run("console", "load corvane.gau\ngauge us\nreplay c172p-maneuvers.csv to 1", 1);
  ASSERT_TRUE(ran.ok) << ran.error;
  ASSERT_EQ(ran.lines.size(), 3u);
  const std::string& kept = ran.lines[2];
  EXPECT_EQ(kept.rfind("replay ", 0), 0u) << kept;
  // A Windows path is written quoted, its backslashes doubled.
  EXPECT_NE(kept.find("c172p-maneuvers.csv"), std::string::npos) << kept;
  EXPECT_EQ(kept.substr(kept.size() - 5), " to 1") << kept;
  Script script;
  std::string error;
  ASSERT_TRUE(gaugehost::parse_script("/elsewhere/kept.scn", kept + "\n", script, error)) << error;
  EXPECT_EQ(gaugehost::join_path("/elsewhere", script.commands[0].arg(0).text),
            script.commands[0].arg(0).text)
      << "a path from the root, read the same from any folder";
}

}  // namespace
