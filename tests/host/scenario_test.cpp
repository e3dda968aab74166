// Scenario scripts and flight tracks: what bad input is told, that every mistake is found before
// anything runs, and what a good script shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/base/files.h"
#include "host/flights/live_socket.h"
#include "host/flights/track.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "support/module_copy.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"

namespace {

using gaugehost::HostDriver;
using gaugehost::parse_script;
using gaugehost::RunOptions;
using gaugehost::Script;

// A word of a script far longer than a message should quote, and what a message quotes of it.
const std::string kLong(5000, 'y');
// The cut is counted in bytes of the whole word, so a case whose word starts differently has to
// give up some of these y's. The word w1yyy... is quoted as w1 and 78 y's, which is why that case
// takes kQuoted.substr(2).
const std::string kQuoted = std::string(80, 'y') + "...";

// Messages are compared whole, so rewording one in the parser means changing it here too. The
// limits are tried from just outside: word 256 against 0 to 255, height 4097 against 4096, a path
// of 4097 bytes against 4096, and 4294967296 against a signed 32-bit word.
TEST(ScriptParsing, BadLinesNameFileLineAndWhatWasExpected) {
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"fly 3", "flight.scn:2: unknown command 'fly'"},
      {"load", "flight.scn:2: expected load PATH"},
      {"load a b", "flight.scn:2: expected load PATH"},
      {"load \"my modules/a.gau", "flight.scn:2: expected a closing quote"},
      {"datablock maybe", "flight.scn:2: expected on or off, not 'maybe'"},
      {"set", "flight.scn:2: expected set VARIABLE VALUE"},
      {"set AIRSPEED 3", "flight.scn:2: expected a variable token or name, not 'AIRSPEED'"},
      {"set 0 3", "flight.scn:2: expected a variable token or name, not '0'"},
      {"set 61 fast", "flight.scn:2: expected a number, not 'fast'"},
      {"set 61 1,5", "flight.scn:2: expected a number, not '1,5'"},
      {"set 61 1e309", "flight.scn:2: expected a number, not '1e309', which is out of range"},
      {"set 61 1e-400", "flight.scn:2: expected a number, not '1e-400', which is out of range"},
      {"set BANK +-5", "flight.scn:2: expected a number, not '+-5'"},
      {"word 256 1", "flight.scn:2: expected a word index from 0 to 255, not '256'"},
      {"word 175 4294967296",
       "flight.scn:2: expected a signed 32-bit word value, not '4294967296'"},
      {"word 175 nan", "flight.scn:2: expected a signed 32-bit word value, not 'nan'"},
      {"ramp 61 0 100", "flight.scn:2: expected ramp VARIABLE|wN FROM TO N"},
      {"ramp w256 0 1 2", "flight.scn:2: expected a data-block word w0 to w255, not 'w256'"},
      {"ramp w300 0 1 2", "flight.scn:2: expected a data-block word w0 to w255, not 'w300'"},
      {"ramp 61 0 100 -1",
       "flight.scn:2: expected a number of updates from 0 to 100000000, not '-1'"},
      {"run", "flight.scn:2: expected run N"},
      {"run 2.5", "flight.scn:2: expected a number of updates from 0 to 100000000, not '2.5'"},
      {"click 10", "flight.scn:2: expected click X Y"},
      {"click 10 y", "flight.scn:2: expected a pixel coordinate from -100000 to 100000, not 'y'"},
      {"snapshot out.bmp", "flight.scn:2: expected a file name ending in .png, not 'out.bmp'"},
      {"snapshot out.png scale 9", "flight.scn:2: expected a scale from 1 to 8, not '9'"},
      {"snapshot out.png scale",
       "flight.scn:2: expected snapshot FILE.png [scale N] [width W] [height H]"},
      {"snapshot out.png width 0",
       "flight.scn:2: expected a side in pixels from 1 to 4096, not '0'"},
      {"snapshot out.png width 10 height 4097",
       "flight.scn:2: expected a side in pixels from 1 to 4096, not '4097'"},
      {"snapshot out.png height 10 width 20",
       "flight.scn:2: expected snapshot FILE.png [scale N] [width W] [height H]"},
      {"dump a b", "flight.scn:2: expected dump [NAME]"},
      // A NUL would cut the word where the system reads it; a CR alone is a line end of
      // another system, which leaves the whole script on one line.
      {std::string("load corvane.gau\0.junk", 23),
       "flight.scn:2: expected text, not a NUL byte (byte 17 of the line)"},
      {"load corvane.gau\rgauge us\rdump",
       "flight.scn:2: expected lines that end in LF or CR LF, not a CR alone (byte 17 of the "
       "line)"},
      // A word is quoted in a message by its first 80 bytes at most.
      {"set BANK " + kLong, "flight.scn:2: expected a number, not '" + kQuoted + "'"},
      {"set " + kLong + " 1",
       "flight.scn:2: expected a variable token or name, not '" + kQuoted + "'"},
      {kLong, "flight.scn:2: unknown command '" + kQuoted + "'"},
      {"run " + kLong,
       "flight.scn:2: expected a number of updates from 0 to 100000000, not '" + kQuoted + "'"},
      {"datablock " + kLong, "flight.scn:2: expected on or off, not '" + kQuoted + "'"},
      {"ramp w1" + kLong + " 0 1 2",
       "flight.scn:2: expected a data-block word w0 to w255, not 'w1" + kQuoted.substr(2) + "'"},
      {"snapshot " + kLong.substr(0, 3000) + ".bmp",
       "flight.scn:2: expected a file name ending in .png, not '" + kQuoted + "'"},
      {"load " + std::string(4097, 'y'),
       "flight.scn:2: expected a path of at most 4096 bytes, not '" + kQuoted + "'"},
  };
  // Script and error are made anew for each case, so a message left by the case before cannot
  // satisfy this one.
  for (const auto& c : cases) {
    Script script;
    std::string error;
    // The comment line in front puts the bad line second, so the 2 in the messages also shows that
    // comment lines are counted. The good command after it shows that parsing does not recover and
    // report success, and that an open quote ends with its own line.
    const std::string text = std::string("# a flight\n") + c.line + "\nrun 1\n";
    // Some lines are over 5000 bytes long; the first 100 are enough to tell which case failed.
    EXPECT_FALSE(parse_script("flight.scn", text, script, error)) << c.line.substr(0, 100);
    EXPECT_EQ(error, c.error) << c.line.substr(0, 100);
  }
}

TEST(ScriptParsing, WordsInQuotesNamesInfinityAndAByteOrderMark) {
  Script script;
  std::string error;
  ASSERT_TRUE(parse_script("f.scn",
                           "\xEF\xBB\xBF"
                           "load \"my \\\"panels\\\"/corvane.gau\"  # a comment\n"
                           "set ALTITUDE inf\n"
                           "ramp w175 -5 5 10\n"
                           "echo  two  words # not this\n"
                           "echo \"  a \\\"quoted\\\" line # all of it \"\n"
                           "echo say \"hello world\"  and  go\n",
                           script, error))
      << error;
  // An assertion rather than an expectation, because the lines below index up to commands[5] and
  // would read past the end of a shorter list.
  ASSERT_EQ(script.commands.size(), 6u);
  // Inside quotes a backslash before a quote stands for the quote itself, and the space does not
  // split the path. The C++ literal escapes both characters once more, hence the three backslashes
  // in the script text. The comment after the path is not part of it.
  EXPECT_EQ(script.commands[0].arg(0).text, "my \"panels\"/corvane.gau");
  // A name is resolved to its number while parsing, so a command carries 73 for ALTITUDE, the same
  // index that a track column of that name gets below.
  EXPECT_EQ(script.commands[1].arg(0).target.index, 73u);
  // Infinity is a value when it is spelled out, while 1e309, which only overflows to it, is
  // refused in the test above.
  EXPECT_TRUE(std::isinf(script.commands[1].arg(1).number));
  EXPECT_TRUE(script.commands[2].arg(0).target.word);
  // The index alone is ambiguous: a variable may also have the number 175. The word flag checked
  // just before is what tells the two apart.
  EXPECT_EQ(script.commands[2].arg(0).target.index, 175u);
  // The text of echo is not split and joined again: the two spaces between the words stay, while
  // the spaces after the command and those before the # are dropped, along with the comment.
  EXPECT_EQ(script.commands[3].arg(0).text, "two  words");
  // echo's words read as every command's do: a quoted one without its quotes.
  EXPECT_EQ(script.commands[4].arg(0).text, "  a \"quoted\" line # all of it ");
  // Quoted and bare words can be mixed. The quotes go, the double spaces outside them stay, and
  // the result is still a single argument.
  EXPECT_EQ(script.commands[5].arg(0).text, "say hello world  and  go");
}

// For a row in the command table, the usage has to appear in the help text, and the usage with its
// help has to form one row of the Markdown table. A command added to the table is therefore
// covered without a change here.
TEST(ScriptParsing, TheHelpAndTheReadmeComeFromTheCommandTable) {
  const std::string help = gaugehost::command_help();
  const std::string table = gaugehost::command_reference_markdown();
  for (const gaugehost::CommandRow& row : gaugehost::command_table()) {
    const std::string usage = gaugehost::command_usage(row);
    EXPECT_NE(help.find(usage), std::string::npos) << usage;
    std::string cell = usage;
    // A bare bar would end the cell in a Markdown table, so the usage of ramp is expected there as
    // VARIABLE\|wN. Only the first bar of a usage is escaped here.
    if (const std::size_t bar = cell.find('|'); bar != std::string::npos) cell.insert(bar, "\\");
    EXPECT_NE(table.find("| `" + cell + "` | " + row.help + " |"), std::string::npos) << usage;
  }
  // The loop compares generated text with generated text and would accept a usage that is wrong in
  // both places. These two literals pin what it should read like, one with a bar and one with an
  // optional part.
  EXPECT_NE(help.find("ramp VARIABLE|wN FROM TO N"), std::string::npos) << help;
  EXPECT_NE(help.find("snapshot FILE.png [scale N]"), std::string::npos) << help;
}

TEST(TrackParsing, TracksNeedAHeaderAndNumbersAndWordsThatFit) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "t.csv:1: expected a header row naming the columns"},
      {"61,speed\n",
       "t.csv:1: expected a column of a variable token or name, or wN for "
       "data-block word N, not 'speed'"},
      {"61,w256\n", "t.csv:1: expected a data-block word w0 to w255, not 'w256'"},
      {"61,w175\n1,2,3\n", "t.csv:2: expected 2 cells, not 3"},
      {"61,w175\n1,x\n", "t.csv:2: column 2: expected a number, not 'x'"},
      {"61,w175\n1e309,1\n",
       "t.csv:2: column 1: expected a number, not '1e309', which is out of range"},
      {"61,w175\n+-5,1\n", "t.csv:2: column 1: expected a number, not '+-5'"},
      {"61,w175\n1,2.5\n", "t.csv:2: column 2: expected a signed 32-bit word value, not '2.5'"},
      {"61,w175\n1,nan\n", "t.csv:2: column 2: expected a signed 32-bit word value, not 'nan'"},
      {"61,w175\n1,inf\n", "t.csv:2: column 2: expected a signed 32-bit word value, not 'inf'"},
      {"61,w175\n1,1e300\n", "t.csv:2: column 2: expected a signed 32-bit word value, not '1e300'"},
      {"61,w175\n1,2147483648\n",
       "t.csv:2: column 2: expected a signed 32-bit word value, not '2147483648'"},
  };
  // A row with too many cells is refused by its count before its values matter, so that message
  // names no column.
  for (const auto& c : cases) {
    gaugehost::Track track;
    std::string error;
    EXPECT_FALSE(gaugehost::parse_track("t.csv", c.text, track, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  gaugehost::Track track;
  std::string error;
  // A track that is untidy but valid: a byte-order mark, CR LF line ends, spaces around a name, a
  // comment line, a blank line and empty cells, one of them at the end of a row.
  ASSERT_TRUE(gaugehost::parse_track(
      "t.csv", "\xEF\xBB\xBFTICK18, ALTITUDE ,w175\r\n1,,-7\r\n# note\r\n2,inf,\r\n\r\n", track,
      error))
      << error;
  // The comment and the blank line are not rows. If they were counted, a replay would spend an
  // update on each of them and the rows after them would come late.
  ASSERT_EQ(track.rows(), 2u);
  EXPECT_EQ(track.columns[1].index, 73u);
  // An empty cell has no value, which is different from zero: a replay leaves the variable as it
  // was instead of setting it to 0.
  EXPECT_FALSE(track.cell(0, 1).has_value());
  EXPECT_EQ(*track.cell(0, 2), -7);
  // A variable column accepts inf, unlike a word column, since a variable holds a floating-point
  // number.
  EXPECT_TRUE(std::isinf(*track.cell(1, 1)));
  EXPECT_TRUE(track.columns[2].word);
}

// Parses and runs a script on a new host and returns what it printed. A parse error comes back in
// the returned text and leaves error_out untouched; an error from run_script goes to error_out. A
// test that expects empty output therefore also shows that the script parsed and that the refusal
// came after parsing.
std::string run(const std::string& text, std::string* error_out = nullptr,
                gaugehost::SnapshotFunction snapshot = gaugehost::snapshot_function()) {
  Script script;
  std::string error;
  if (!parse_script("test.scn", text, script, error)) return "parse error: " + error;
  RunOptions options;
  // Lets the scripts name a module by its file name alone, such as tessory.gau, whatever folder
  // the tests are started from.
  options.modules_folder = module_path("");
  options.snapshot = std::move(snapshot);
  HostDriver host;
  std::ostringstream out;
  const bool ok = gaugehost::run_script(script, host, options, out, error);
  // Cleared on success, so a caller that reuses one string does not see the error of an earlier
  // run.
  if (error_out) *error_out = ok ? "" : error;
  return out.str();
}

// The ramp and the click only set things up; time passes in the run commands. A dump between two
// runs shows the ramp part way, and the second run carries it on from there.
TEST(ScriptRunning, ClicksRampsAndDumps) {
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
  // The ramp moves the minute by (10 - 0) / 10 = 1 per update, so it stands at 9 after nine
  // updates and at 10 after the tenth, not one update later. The numbers 0.50 and 0.56 agree with
  // 9/18 and 10/18 of a second at 18 updates per second.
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

// Each script would print or change something if it were started, so the whole script has to be
// checked first. The check must follow the state that the commands would leave, such as which
// modules are loaded and which gauge is current: dump after unload is refused because the gauge
// went with its module.
TEST(ScriptRunning, MistakesFoundBeforeAnythingRuns) {
  const std::string bad_track = module_path("bad_track.csv");
  {
    std::ofstream track(bad_track);
    track << "61,w175\n100,5\n100,nan\n";
  }
#if defined(_WIN32)
  // The Windows build gets as far as looking at the folder; elsewhere snapshot is refused without
  // regard to it.
  const char* const no_folder =
      "test.scn:4: cannot write nowhere/a.png: there is no folder nowhere";
  const char* const killed = "test.scn:5: gauge tessory is not installed; install it";
#else
  const char* const no_folder = "test.scn:4: snapshots need the Windows build of gaugehost";
  // The same words as on Windows: the missing gauge is told ahead of the missing support for
  // snapshots.
  const char* const killed = "test.scn:5: gauge tessory is not installed; install it";
#endif
  // Holds a port for the whole test so that the live case below finds it in use. It has to be open
  // before the table is built, because the script and the expected message both contain its
  // number.
  gaugehost::DatagramSocket taken;
  std::string taking;
  ASSERT_TRUE(taken.open(gaugehost::Endpoint{}, taking)) << taking;
  // Each script echoes first: the echo must not appear, since nothing runs before the check.
  const struct {
    std::string script;
    // Only the start of the message. Several go on with a reason worded by the system, or with a
    // path, that differs between machines.
    std::string error;
  } cases[] = {
      {"echo started\nload nothere.gau\n", "test.scn:2: cannot load"},
      {"echo started\nload tessory.gau\ngauge clock\n",
       "test.scn:3: no loaded module has a gauge 'clock'"},
      {"echo started\nload tessory.gau\nclick 1 1\n", "test.scn:3: no current gauge to click"},
      {"echo started\nload tessory.gau\nload tessory.gau\n",
       "test.scn:3: module tessory is already loaded"},
      {"echo started\nload tessory.gau\ngauge tessory\nunload tessory\ndump\n",
       "test.scn:5: no current gauge"},
      {"echo started\nlocale xx_NOWHERE.UTF-8\n",
       "test.scn:2: the locale 'xx_NOWHERE.UTF-8' is not available here"},
      {"echo started\nload tessory.gau\ngauge tessory\nsnapshot nowhere/a.png\n", no_folder},
      {"echo started\nload tessory.gau\ngauge tessory\nkill\nsnapshot a.png\n", killed},
      {"echo started\nramp w175 0 nan 10\n",
       "test.scn:2: expected a data-block word value from -2147483648 to 2147483647, not 'nan'"},
      // A ramp between infinities, or from NaN, has no values between: each update would set
      // an infinity or NaN, inf - inf among them.
      {"echo started\nramp BANK -inf inf 10\n",
       "test.scn:2: expected a ramp between finite values, not '-inf'; set gives a variable inf, "
       "-inf or nan"},
      {"echo started\nramp BANK 0 -nan 10\n",
       "test.scn:2: expected a ramp between finite values, not '-nan'"},
      {"echo started\nramp ALTITUDE nan 0 10\n",
       "test.scn:2: expected a ramp between finite values, not 'nan'"},
      // A name is quoted by its first 80 bytes, however often the message names it.
      {"echo started\ndump " + std::string(5000, 'g') + "\n",
       "test.scn:2: no gauge '" + std::string(80, 'g') +
           "...' has been opened; open it with: gauge " + std::string(80, 'g') + "..."},
      {"echo started\nload tessory.gau\ngauge " + std::string(5000, 'g') + " tessory\n",
       "test.scn:3: no loaded module has a gauge '" + std::string(80, 'g') +
           "...' (in module tessory)"},
      {"echo started\nunload " + std::string(5000, 'm') + "\n",
       "test.scn:2: no module " + std::string(80, 'm') + "... is loaded"},
      {"echo started\nlocale " + std::string(5000, 'l') + "\n",
       "test.scn:2: the locale '" + std::string(80, 'l') + "...' is not available here"},
      {"echo started\nreplay missing.csv\n", "test.scn:2: cannot read "},
      {"echo started\nlive 65536\n", "test.scn:2: expected a port from 0 to 65535"},
      {"echo started\nlive example.com:5500\n", "test.scn:2: expected an IPv4 address"},
      {"echo started\nlive 5500 for 0\n", "test.scn:2: expected a time after for greater than 0"},
      {"echo started\nlive 5500 for nan\n", "test.scn:2: expected a time after for greater than 0"},
  // An address not this machine's, and a port another program holds, are found by the check
  // (a link that listened after all would end after a second).
#ifndef _WIN32
      // Wine lets a socket bind an address that is not this machine's: only natively.
      {"echo started\nlive 192.0.2.1:0 for 1\n", "test.scn:2: cannot listen on 192.0.2.1:0: "},
#endif
      {"echo started\nlive 127.0.0.1:" + std::to_string(taken.port()) + " for 1\n",
       "test.scn:2: cannot listen on 127.0.0.1:" + std::to_string(taken.port()) + ": "},
      {"echo started\nlive 010.0.0.1:0\n", "test.scn:2: expected an IPv4 address"},
      {"echo started\nreplay " + bad_track + "\n",
       "test.scn:2: " + bad_track + ":3: column 2: expected a signed 32-bit word value"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Empty output proves two things: the echo did not run, and the script parsed, since a parse
    // error would be returned here as text.
    EXPECT_EQ(run(c.script, &error), "") << c.script.substr(0, 100);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.script.substr(0, 100);
  }
  std::remove(bad_track.c_str());
}

// A live link that never hears from its sender fails the run, once the wait that `for S` bounds
// is over, and says so.
TEST(ScriptRunning, ALiveLinkThatHearsNoSampleFailsTheRun) {
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  // Port 0 lets the system choose a free port, so the test cannot collide with another program.
  // The number is then unknown, and the message is checked in two pieces, before and after it.
  run("echo started\nlive 0 for 0.3\necho done\n", &error);
  // Far more than the 0.3 s asked for, so a slow machine does not fail the test; it only catches a
  // wait that is not bounded by the script's time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(error.rfind("test.scn:2: no sample came to 127.0.0.1:", 0), 0u) << error;
  EXPECT_NE(error.find(" in 0.3 s"), std::string::npos) << error;
}

// A snapshot whose file could not be written is refused before the first update, whatever keeps
// the file from being made. The drawer here stands in for the renderer, so that both builds check
// the same folders; it must never be reached.
TEST(ScriptRunning, SnapshotsThatCannotBeWrittenFoundBeforeAnythingRuns) {
  const std::string scratch = module_path("snapshot_folders");
  // An earlier run that stopped half way may have left the folder behind, and its contents would
  // upset the listing at the end.
  std::filesystem::remove_all(gaugehost::file_path(scratch));
  // Makes the scratch folder and, inside it, a folder whose name looks like a picture, for the
  // case where the target itself is taken.
  std::filesystem::create_directories(gaugehost::file_path(scratch + "/taken.png"));
  std::ofstream(gaugehost::file_path(scratch + "/a_file")) << "not a folder\n";
  // /proc takes no new file whoever asks, root included (Wine sees it on drive Z:).
#if defined(_WIN32)
  const std::string no_new_files = "Z:/proc";
#else
  const std::string no_new_files = "/proc";
#endif
  bool drawn = false;
  // Says that it succeeded but writes no file. The listing at the end relies on this: a good.png
  // found there could only have come from the check.
  const gaugehost::SnapshotFunction drawer = [&drawn](const HostDriver&, const gaugehost::Gauge&,
                                                      const std::string&,
                                                      const gaugehost::DrawSize&, std::string&) {
    drawn = true;
    return true;
  };
  const struct {
    std::string file;
    std::string error;  // the start of it
  } cases[] = {
      {scratch + "/nowhere/a.png",
       "cannot write " + scratch + "/nowhere/a.png: there is no folder " + scratch + "/nowhere"},
      {scratch + "/a_file/a.png",
       "cannot write " + scratch + "/a_file/a.png: " + scratch + "/a_file is a file, not a folder"},
      {scratch + "/taken.png",
       "cannot write " + scratch + "/taken.png: it is a folder, not a file"},
      {no_new_files + "/a.png",
       "cannot write " + no_new_files + "/a.png: no file can be created in " + no_new_files + ": "},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::string script = "echo started\nload tessory.gau\ngauge tessory\nsnapshot \"" +
                               c.file + "\"\nrun 1\nsnapshot a.png\n";
    EXPECT_EQ(run(script, &error, drawer), "") << c.file;
    const std::string want = "test.scn:4: " + c.error;
    EXPECT_EQ(error.substr(0, want.size()), want) << c.file;
    // The flag is not reset between cases, and it must still be false when the good script runs
    // below, or the check there would prove nothing.
    EXPECT_FALSE(drawn) << c.file;
  }
  // A folder that takes the file passes the check, which leaves nothing of its trial there.
  std::string error;
  EXPECT_EQ(run("load tessory.gau\ngauge tessory\nsnapshot \"" + scratch + "/good.png\"\n", &error,
                drawer),
            "");
  EXPECT_EQ(error, "");
  EXPECT_TRUE(drawn);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(gaugehost::file_path(scratch))) {
    left.push_back(gaugehost::utf8_of(entry.path().filename()));
  }
  // A directory iterator gives entries in no particular order, so the names are sorted before they
  // are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a_file", "taken.png"}));
  std::filesystem::remove_all(gaugehost::file_path(scratch));
}

// A click on corvane's play icon that starts no recording (data_log.txt is a folder here) is told
// however the script goes on: with an update after it, as its last command, with only a dump
// after it, and when the play icon's bitmap cannot be read, so that its size is not known.
TEST(ScriptRunning, AClickThatStartsNoRecordingIsAlwaysTold) {
  const struct {
    const char* what;
    const char* after_click;
    bool without_icon_bitmap;
  } cases[] = {
      {"an update after it", "run 1\n", false},
      {"the last command", "", false},
      {"only a dump after it", "dump\n", false},
      {"the icon's bitmap missing", "", true},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so nothing that one run leaves can affect the next.
    const ScratchDir scratch("failed-start");
    // With a folder of this name in the way, a file data_log.txt cannot be opened for writing,
    // which is how the recording is made to fail.
    std::filesystem::create_directory(scratch.path() / "data_log.txt");
    std::string module = module_path("corvane.gau");
    std::string error;
    if (c.without_icon_bitmap) {
      // Gives the module without bitmap 0x2000. The copy's path is returned, or an empty string
      // with the reason in error.
      module = copy_module_with_bitmap("corvane.gau", scratch.path() / "copy", 0x2000, std::nullopt,
                                       error);
      ASSERT_NE(module, "") << error;
    }
    Script script;
    ASSERT_TRUE(parse_script(
        "flight.scn", "load \"" + module + "\"\ngauge us\nrun 1\nclick 55 9\n" + c.after_click,
        script, error))
        << error;
    std::vector<std::string> told;
    RunOptions options;
    // Notices come through this callback and not in the script's output. It holds told by
    // reference, so told has to outlive the run.
    options.notice = [&](const std::string& message) { told.push_back(message); };
    const std::filesystem::path before = std::filesystem::current_path();
    // The module looks for data_log.txt in the current folder, which belongs to the whole process.
    // It is put back right after the run and before the assertions, because a failed one leaves
    // the test at once and later tests would start in the wrong folder.
    std::filesystem::current_path(scratch.path());
    HostDriver host;
    std::ostringstream out;
    const bool ran = gaugehost::run_script(script, host, options, out, error);
    std::filesystem::current_path(before);
    ASSERT_TRUE(ran) << c.what << ": " << error;
    // Exactly one: with an update and with a dump after the click there is more than one moment to
    // notice the failure, and it must not be told twice. The run itself still succeeds.
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_EQ(told[0].rfind("flight.scn:4: the click at 55,9 of us did not start a recording", 0),
              0u)
        << c.what << ": " << told[0];
  }
}

// An empty cell means no set command for that variable, and a row means one update. The second row
// thus becomes two sets and a run, and the third a single set and a run.
TEST(ScriptRunning, ReplayGivesTheSameDumpAsTheEquivalentScript) {
  const std::string track_path = module_path("script_equivalence_track.csv");
  {
    std::ofstream track(track_path);
    // The header mixes names and numbers on purpose: ENGINE1_N1 is 136 and FUEL_QUANTITY is 791 in
    // the script below.
    track << "ENGINE1_N1,171,638,657,FUEL_QUANTITY\n"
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
  // Equal dumps could both be wrong, so one value is checked by itself: the flow is 1300 + 800 =
  // 2100, and 4990 / 2100 = 2.376, shown as 2.38. With 1200 still in place of 1300 it would be
  // 2.50.
  EXPECT_NE(replayed.find("\"2.38\""), std::string::npos) << replayed;  // 4990 lb over 2100 lb/h
  std::remove(track_path.c_str());
}

}  // namespace
