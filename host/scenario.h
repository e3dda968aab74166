// Scenario scripts: a scripted flight for the preview host.
//
// Plain text, one command a line, '#' starts a comment. The whole script (and every flight
// track it replays) is read and checked before anything runs, so a bad line stops the run
// before anything is half-done; every error names the file and line and what was expected.
// The commands are listed in the README and in kCommandHelp below.

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core.h"

namespace gaugehost {

enum class Verb {
  kLoad,       // load PATH
  kUnload,     // unload MODULE
  kDataBlock,  // datablock on|off
  kGauge,      // gauge NAME [MODULE]
  kInstall,    // install [NAME]
  kKill,       // kill [NAME]
  kSet,        // set VARIABLE VALUE
  kWord,       // word INDEX VALUE
  kRamp,       // ramp VARIABLE|wN FROM TO UPDATES
  kRun,        // run UPDATES
  kClick,      // click X Y
  kDump,       // dump [NAME]
  kSnapshot,   // snapshot FILE.png [scale N]
  kReplay,     // replay FILE.csv
  kEcho,       // echo TEXT
  kLocale,     // locale NAME
};

// A flight track: one row per update, one column per host variable or data-block word.
struct Track {
  struct Column {
    bool word = false;   // a data-block word rather than a host variable
    uint32_t index = 0;  // the token or the word index
  };
  std::string path;
  std::vector<Column> columns;
  std::vector<std::vector<std::optional<FLOAT64>>> rows;  // empty cells leave the value as it is
};

struct Command {
  Verb verb = Verb::kEcho;
  int line = 0;
  std::string text;     // path, module, gauge or file name, echo text
  std::string module;   // gauge: the module to take the gauge from, "" for the first that has it
  uint32_t index = 0;   // token or word index
  FLOAT64 value = 0;    // set and word value, ramp start
  FLOAT64 target = 0;   // ramp end
  long long count = 0;  // updates for run and ramp
  int x = 0;
  int y = 0;
  int scale = 1;
  bool on = false;  // datablock on; ramp of a data-block word
  std::shared_ptr<Track> track;
};

struct Scenario {
  std::string path;    // as given, for messages
  std::string folder;  // where relative load and replay paths start
  std::vector<Command> commands;
  long long total_updates = 0;
};

extern const char* const kCommandHelp;

// Reads a script. On failure returns false with "file:line: message".
bool parse_scenario(const std::string& path, const std::string& text, Scenario& out,
                    std::string& error);
// Reads a flight track in CSV form (header of variable names or tokens, or wN for word N).
bool parse_track(const std::string& path, const std::string& text, Track& out, std::string& error);

// Variables by name where the system has one, else by number.
std::optional<uint32_t> parse_variable(const std::string& word);

struct RunOptions {
  std::string modules_folder;  // if set, load paths start here instead of the script's folder
  bool progress = false;       // a progress line on standard error
  bool progress_on_terminal = false;  // redraw it in place rather than print new lines
  // Draws a gauge to a PNG file; absent in builds that cannot render.
  std::function<bool(Host&, Gauge&, const std::string& file, int scale, std::string& error)>
      snapshot;
};

// Checks what can be checked before running (modules load, gauges exist, snapshots can be
// drawn), then runs the script on host, writing dumps and echoes to out.
bool run_scenario(const Scenario& scenario, Host& host, const RunOptions& options,
                  std::ostream& out, std::string& error);

}  // namespace gaugehost
