// Running a scenario script: once against a stand-in host that only follows which modules are
// loaded and which gauges are open, so that a mistake anywhere in the script, or in a flight track
// it replays, stops the run before anything has run; then against the host itself. Both passes
// call the same command functions, so a mistake is found and worded the same way in both.

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/core/core.h"
#include "host/core/host_driver.h"
#include "host/platform/platform.h"
#include "host/scripts/script.h"

namespace gaugehost {

// What a script acts on.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // "SCRIPT:LINE" of the command running, for what the host tells along the way.
  std::string place;

  // Loads the module at path; name is then its name (the file's stem).
  virtual bool load(const std::string& path, std::string& name, std::string& error) = 0;
  virtual void unload(const std::string& module) = 0;
  // The loaded modules, in the order they were loaded, and the gauges each offers.
  virtual std::vector<std::string> modules() const = 0;
  virtual std::vector<std::string> gauges_of(const std::string& module) const = 0;
  virtual void supply_data_block(bool supplied) = 0;
  virtual void install(const GaugeId& gauge) = 0;
  virtual void kill(const GaugeId& gauge) = 0;
  virtual bool installed(const GaugeId& gauge) const = 0;
  // Sets a variable, or a word as HostDriver::put turns the value into one.
  virtual void put(const Target& target, FLOAT64 value) = 0;
  // Each value a row of a flight gives, as put sets them one by one (an empty cell sets nothing).
  virtual void put_row(const std::vector<Target>& columns, const TrackRow& row) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (row.cells[i]) put(columns[i], *row.cells[i]);
    }
  }
  virtual void update() = 0;
  virtual void click(const GaugeId& gauge, int x, int y) = 0;
  virtual void print(const std::string& text) = 0;
  virtual std::string dump(const GaugeId& gauge) = 0;
  // Draws the gauge; false with a reason when this build cannot, or the file cannot be written.
  virtual bool snapshot(const GaugeId& gauge, const std::string& file, const DrawSize& size,
                        std::string& error) = 0;
  virtual bool set_locale(const std::string& name, std::string& error) = 0;
  // Whether this is the check before the run: a command that waits on the world outside (a live
  // link) checks its arguments and goes on.
  virtual bool is_check() const { return false; }
  // After the last command: what is still to tell of it (a click that no update followed).
  virtual void finish() {}
};

struct RunOptions {
  std::string modules_folder;  // if set, load paths start here instead of the script's folder
  bool progress = false;       // a progress line on standard error
  bool progress_on_terminal = false;  // redraw it in place rather than print new lines
  SnapshotFunction snapshot;          // absent in builds that cannot draw
  bool skip_snapshots = false;        // snapshot commands are checked but draw nothing
  // What the run tells along the way without failing ("SCRIPT:LINE: ..."), such as a click on
  // corvane's play icon that did not start a recording; ignored if absent.
  std::function<void(const std::string&)> notice;
  // The file a module named by a load command is loaded from: the path itself if absent (a host
  // that keeps private copies of modules hands its copy); false with why.
  std::function<bool(const std::string& path, std::string& library, std::string& error)>
      library_for;
};

struct Track;

// The flights the check read, by the command that replays them, so that the run replays them
// from memory instead of reading them a second time.
struct KeptFlights {
  bool keeping = false;  // true in the check, which keeps what it reads; the run takes it
  std::map<const Command*, std::shared_ptr<const Track>> flights;
};

// The state of one pass over a script: what the commands share.
class ScriptRun {
 public:
  ScriptRun(const Script& script, ScriptHost& host, const RunOptions& options,
            long long total_updates, KeptFlights* kept = nullptr);

  // Runs every command in order; false at the first failure, with error().
  bool run();

  ScriptHost& host() { return host_; }
  const RunOptions& options() const { return options_; }
  const std::string& error() const { return error_; }
  long long updates_done() const { return updates_done_; }
  // Where this pass keeps or finds the flights the check read; null if nowhere.
  KeptFlights* kept_flights() const { return kept_; }

  // Fails the command with "SCRIPT:LINE: message".
  bool fail(const Command& command, const std::string& message);
  // Tells "SCRIPT:LINE: message" along the way, without failing.
  void notice(const Command& command, const std::string& message);
  // A path of the script, read from the script's folder; a module path from --modules.
  std::string script_path(const std::string& path) const;
  std::string module_path(const std::string& path) const;

  // The current gauge: the one the last gauge command opened, while its module is loaded.
  const std::optional<GaugeId>& current() const { return current_; }
  void open(const GaugeId& gauge);
  // A gauge opened earlier by its name; the current one when name is empty.
  std::optional<GaugeId> opened(const std::string& name) const;
  void forget_module(const std::string& module);

  // Sets a variable or word by hand, ending any ramp that moves it; a word takes the nearest
  // whole number in its range.
  void put(const Target& target, FLOAT64 value);
  // The values of a row of a flight, as put sets them one by one.
  void put_row(const std::vector<Target>& columns, const TrackRow& row);
  // Starts a ramp (ending any that moves the same target).
  void ramp(const Target& target, FLOAT64 from, FLOAT64 to, long long updates);
  // One update cycle: ramps move, the host updates, progress is shown.
  void update();

 private:
  struct Ramp {
    Target target;
    FLOAT64 from;
    FLOAT64 to;
    long long updates;
    long long done;
  };
  void set(const Target& target, FLOAT64 value);
  void stop_ramps(const Target& target);
  void show_progress();

  const Script& script_;
  ScriptHost& host_;
  const RunOptions& options_;
  long long total_updates_;
  KeptFlights* kept_;
  std::string error_;
  std::optional<GaugeId> current_;
  std::vector<GaugeId> opened_;
  std::vector<Ramp> ramps_;
  long long updates_done_ = 0;
  int last_percent_ = -1;
};

// Checks the script (every command against the stand-in host), then runs it through driver,
// writing dumps and echoes to out. On failure returns false with "SCRIPT:LINE: message".
bool run_script(const Script& script, HostDriver& driver, const RunOptions& options,
                std::ostream& out, std::string& error);

}  // namespace gaugehost
