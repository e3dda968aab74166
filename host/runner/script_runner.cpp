// The script runner: the check against a stand-in host, then the run through the host's driver,
// both passes playing the same command rows.

#include "script_runner.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/base/files.h"

namespace gaugehost {

// ---- One pass over a script ---------------------------------------------------------------------

ScriptRun::ScriptRun(const Script& script, ScriptHost& host, const RunOptions& options,
                     long long total_updates, KeptFlights* kept)
    : script_(script), host_(host), options_(options), total_updates_(total_updates), kept_(kept) {}

// Plays the rows in script order and stops at the first command that returns false; the reason is
// then in error_, where run_script picks it up. A stopped script does not reach finish().
bool ScriptRun::run() {
  for (const Command& c : script_.commands) {
    // Set before the command runs, since the host uses place to say where a click or a notice came
    // from. It still holds the last command's line when finish() is called.
    host_.place = script_.path + ":" + std::to_string(c.line);
    if (!c.row->run(c, *this)) return false;
  }
  host_.finish();
  return true;
}

// Returns false every time, so a command can record its message and stop the script in one
// statement: return run.fail(c, ...).
bool ScriptRun::fail(const Command& command, const std::string& message) {
  error_ = script_.path + ":" + std::to_string(command.line) + ": " + message;
  return false;
}

void ScriptRun::notice(const Command& command, const std::string& message) {
  if (options_.notice)
    options_.notice(script_.path + ":" + std::to_string(command.line) + ": " + message);
}

std::string ScriptRun::script_path(const std::string& path) const {
  return join_path(script_.folder, path);
}

std::string ScriptRun::module_path(const std::string& path) const {
  return join_path(options_.modules_folder.empty() ? script_.folder : options_.modules_folder,
                   path);
}

// Moves a gauge opened again to the end instead of adding it twice, so opened_ holds each gauge
// once, the latest opened last. opened() depends on that order.
void ScriptRun::open(const GaugeId& gauge) {
  current_ = gauge;
  std::erase(opened_, gauge);
  opened_.push_back(gauge);
}

// Searches from the latest opened backwards, because two modules may have a gauge of the same
// name: after opening A of module m1 and then A of module m2, the name A means the one in m2.
std::optional<GaugeId> ScriptRun::opened(const std::string& name) const {
  for (auto g = opened_.rbegin(); g != opened_.rend(); ++g) {
    if (g->gauge == name) return *g;
  }
  return std::nullopt;
}

// Drops every id that belongs to the module, so later commands cannot name a gauge that went with
// it. If the current gauge was one of them there is no current gauge, rather than an earlier one
// taking its place.
void ScriptRun::forget_module(const std::string& module) {
  std::erase_if(opened_, [&](const GaugeId& g) { return g.module == module; });
  if (current_ && current_->module == module) current_.reset();
}

void ScriptRun::set(const Target& target, FLOAT64 value) { host_.put(target, value); }

void ScriptRun::stop_ramps(const Target& target) {
  if (ramps_.empty()) return;  // as in every replay: a flight sets each of its columns each update
  // Both fields must match, since data-block word 5 and the variable with index 5 are different
  // targets.
  std::erase_if(ramps_, [&](const Ramp& r) {
    return r.target.word == target.word && r.target.index == target.index;
  });
}

// A value set outright ends a ramp on the same target; otherwise the next update would overwrite
// it with the ramp's next step.
void ScriptRun::put(const Target& target, FLOAT64 value) {
  stop_ramps(target);
  set(target, value);
}

void ScriptRun::put_row(const std::vector<Target>& columns, const TrackRow& row) {
  if (!ramps_.empty()) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      // Only a cell that holds a value ends a ramp. An empty cell sets nothing, so a ramp on that
      // column goes on through the row.
      if (row.cells[i]) stop_ramps(columns[i]);
    }
  }
  host_.put_row(columns, row);
}

// Sets FROM at once, before any update, and leaves the steps to update(). Ending an older ramp
// first keeps at most one ramp per target.
void ScriptRun::ramp(const Target& target, FLOAT64 from, FLOAT64 to, long long updates) {
  stop_ramps(target);
  set(target, from);
  ramps_.push_back({target, from, to, updates, 0});
}

// One update cycle: each unfinished ramp takes its step before the host updates, so the gauges see
// the new values in this same cycle. A ramp from 0 to 10 over 4 updates gives 2.5, 5, 7.5 and 10.
// The steps go through set(), not put(), because put() would erase the ramp from ramps_ while this
// loop walks it.
void ScriptRun::update() {
  for (Ramp& r : ramps_) {
    // A finished ramp stays in the list but sets nothing more, so its target keeps the last value.
    // The test also keeps a count of 0 from reaching the division below.
    if (r.done >= r.updates) continue;
    ++r.done;
    set(r.target,
        r.from + (r.to - r.from) * static_cast<FLOAT64>(r.done) / static_cast<FLOAT64>(r.updates));
  }
  host_.update();
  ++updates_done_;
  // The check passes a total of 0, so only the run shows progress.
  if (options_.progress && total_updates_ > 0) show_progress();
}

void ScriptRun::show_progress() {
  // On a terminal one line redrawn at every percent; in a log a line every tenth.
  const int step = options_.progress_on_terminal ? 1 : 10;
  const int percent = static_cast<int>(updates_done_ * 100 / total_updates_);
  // Prints only when the percentage enters a new step: with a step of 10, 23 after 20 prints
  // nothing, as both divide to 2, while 30 prints. The second test is needed for a negative
  // last_percent_, since -1 / 10 is 0 in C++ and would pass for the step of 0 percent.
  if (percent / step == last_percent_ / step && last_percent_ >= 0) return;
  last_percent_ = percent;
  std::fprintf(stderr,
               options_.progress_on_terminal ? "\r[%3d%%] update %lld of %lld"
                                             : "[%3d%%] update %lld of %lld\n",
               percent, updates_done_, total_updates_);
  // The redrawn line has no line end of its own; this one keeps later output from landing on it.
  if (options_.progress_on_terminal && updates_done_ == total_updates_) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

namespace {

// Sets the process locale; keep false only checks that it exists, leaving the locale as it was.
bool use_locale(const std::string& name, bool keep, std::string& error) {
  const char* before = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the string that the query returned.
  const std::string saved = before ? before : "C";
  if (std::setlocale(LC_ALL, name.c_str()) == nullptr) {
    error = "the locale '" + quoted_start(name) + "' is not available here";
    return false;
  }
  // The locale belongs to the whole process, so a check that left it changed would affect
  // everything after it, including the run.
  if (!keep) std::setlocale(LC_ALL, saved.c_str());
  return true;
}

// ---- The host itself ----------------------------------------------------------------------------

class LiveHost : public ScriptHost {
 public:
  LiveHost(HostDriver& driver, const RunOptions& options, std::ostream& out)
      : driver_(driver), options_(options), out_(out) {}

  bool load(const std::string& path, std::string& name, std::string& error) override {
    std::string library = path;
    // The hook, when there is one, may put another file in place of the path or refuse it with its
    // own error; without it the path is loaded as it stands.
    if (options_.library_for && !options_.library_for(path, library, error)) return false;
    Module* module = driver_.load(library, error);
    if (module == nullptr) return false;
    name = module->name;
    return true;
  }
  void unload(const std::string& module) override {
    if (Module* m = driver_.module_named(module)) driver_.unload(m);
  }
  std::vector<std::string> modules() const override {
    std::vector<std::string> names;
    for (const auto& m : driver_.modules()) names.push_back(m->name);
    return names;
  }
  std::vector<std::string> gauges_of(const std::string& module) const override {
    const Module* m = driver_.module_named(module);
    return m ? HostDriver::gauge_names(*m) : std::vector<std::string>();
  }
  void supply_data_block(bool supplied) override { driver_.supply_data_block(supplied); }
  // Gauges come as ids and are looked up at each call, so this class holds no Gauge pointer that
  // could outlast an unload. An id the driver does not find is ignored, here and in kill and
  // click.
  void install(const GaugeId& gauge) override {
    if (Gauge* g = driver_.find(gauge)) driver_.install(*g);
  }
  void kill(const GaugeId& gauge) override {
    if (Gauge* g = driver_.find(gauge)) driver_.kill(*g);
  }
  bool installed(const GaugeId& gauge) const override {
    return driver_.find_installed(gauge) != nullptr;
  }
  void put(const Target& target, FLOAT64 value) override { driver_.put(target, value); }
  void put_row(const std::vector<Target>& columns, const TrackRow& row) override {
    driver_.put_row(columns, row);
  }
  void update() override { tell(driver_.update()); }
  void finish() override { tell(driver_.settle()); }
  void click(const GaugeId& gauge, int x, int y) override {
    if (Gauge* g = driver_.find(gauge)) driver_.click(*g, x, y, place);
  }
  void print(const std::string& text) override { out_ << text; }
  std::string dump(const GaugeId& gauge) override {
    const Gauge* g = driver_.find(gauge);
    return g ? driver_.dump(*g) : "";
  }
  bool snapshot(const GaugeId& gauge, const std::string& file, const DrawSize& size,
                std::string& error) override {
    // Comes before the test for a drawing function, so a build that cannot draw still gets through
    // a script when snapshots are skipped.
    if (options_.skip_snapshots) return true;
    const Gauge* g = driver_.find(gauge);
    if (g == nullptr || !options_.snapshot) {
      error = "snapshots need the Windows build of gaugehost";
      return false;
    }
    return options_.snapshot(driver_, *g, file, size, error);
  }
  bool set_locale(const std::string& name, std::string& error) override {
    return use_locale(name, true, error);
  }

 private:
  void tell(const std::vector<SwitchWatch::Notice>& notices) {
    for (const SwitchWatch::Notice& notice : notices) {
      // A notice that names no place of its own is put down to the command now running.
      if (options_.notice)
        options_.notice((notice.about.empty() ? place : notice.about) + ": " + notice.text);
    }
  }

  HostDriver& driver_;
  const RunOptions& options_;
  std::ostream& out_;
};

// ---- The stand-in for the check -----------------------------------------------------------------

// Follows which modules are loaded (with their gauges' names) and which gauges are installed,
// and finds what only a run would otherwise find: a module that does not load, a snapshot this
// build cannot draw or whose folder does not exist or takes no new file, a locale the system lacks.
// It calls no routine of a module: a module is opened only to read the names in its Linkage.
class CheckHost : public ScriptHost {
 public:
  explicit CheckHost(const RunOptions& options) : options_(options) {}
  bool is_check() const override { return true; }

  // Counted during the check and given to the run as its total, from which the percentages are
  // worked out.
  long long updates() const { return updates_; }

  bool load(const std::string& path, std::string& name, std::string& error) override {
    ModuleLibrary library;
    if (!open_module_library(path, library, error)) return false;
    LoadedModule module{stem_of(path), {}};
    GAUGEHDR* const* list = gauge_linkage_list(library.linkage);
    // The list ends at a null entry or at the limit, whichever comes first. A gauge without a name
    // is kept as an empty string.
    for (std::size_t i = 0; i < kMaxGaugesOfAModule && list[i] != nullptr; ++i) {
      module.gauges.push_back(list[i]->gauge_name ? list[i]->gauge_name : "");
    }
    // Closed only after the names have been copied into strings of our own, since they lie in the
    // library's memory.
    close_module_library(library);
    name = module.name;
    modules_.push_back(std::move(module));
    return true;
  }
  void unload(const std::string& module) override {
    std::erase_if(modules_, [&](const LoadedModule& m) { return m.name == module; });
    // The module's gauges stop being installed too, so after loading it again a snapshot fails
    // until the gauge is installed anew.
    std::erase_if(installed_, [&](const GaugeId& g) { return g.module == module; });
  }
  std::vector<std::string> modules() const override {
    std::vector<std::string> names;
    for (const LoadedModule& m : modules_) names.push_back(m.name);
    return names;
  }
  std::vector<std::string> gauges_of(const std::string& module) const override {
    for (const LoadedModule& m : modules_) {
      if (m.name == module) return m.gauges;
    }
    return {};
  }
  void supply_data_block(bool) override {}
  void install(const GaugeId& gauge) override {
    if (!installed(gauge)) installed_.push_back(gauge);
  }
  void kill(const GaugeId& gauge) override { std::erase(installed_, gauge); }
  bool installed(const GaugeId& gauge) const override {
    return std::find(installed_.begin(), installed_.end(), gauge) != installed_.end();
  }
  void put(const Target&, FLOAT64) override {}
  void update() override { ++updates_; }
  void click(const GaugeId&, int, int) override {}
  void print(const std::string&) override {}
  std::string dump(const GaugeId&) override { return ""; }
  // With snapshots skipped, a snapshot's file is checked all the same: only the drawing is left
  // out, so that a script checked in the native build writes its pictures in the Windows build.
  bool snapshot(const GaugeId&, const std::string& file, const DrawSize&,
                std::string& error) override {
    if (!options_.skip_snapshots && !options_.snapshot) {
      error = "snapshots need the Windows build of gaugehost";
      return false;
    }
    const std::string folder = folder_of(file);
    std::error_code unknown;
    // The error_code form reports trouble through its argument instead of throwing, so a bad path
    // ends in a message for the script's line.
    if (!std::filesystem::exists(file_path(folder), unknown)) {
      error = "cannot write " + file + ": there is no folder " + folder;
      return false;
    }
    if (!is_folder(folder)) {
      error = "cannot write " + file + ": " + folder + " is a file, not a folder";
      return false;
    }
    if (is_folder(file)) {
      error = "cannot write " + file + ": it is a folder, not a file";
      return false;
    }
    // Each folder is tried once, by creating a file there, since only trying tells.
    if (writable_folders_.count(folder) == 0) {
      std::string reason;
      if (!can_create_file_in(folder, reason)) {
        error = "cannot write " + file + ": no file can be created in " + folder + ": " + reason;
        return false;
      }
      // Remembered only after a success, so many snapshots into one folder cost a single trial
      // file.
      writable_folders_.insert(folder);
    }
    return true;
  }
  bool set_locale(const std::string& name, std::string& error) override {
    return use_locale(name, false, error);
  }

 private:
  struct LoadedModule {
    std::string name;
    std::vector<std::string> gauges;
  };
  const RunOptions& options_;
  std::vector<LoadedModule> modules_;
  std::vector<GaugeId> installed_;
  std::set<std::string> writable_folders_;  // where a snapshot's file could be created
  long long updates_ = 0;
};

}  // namespace

// Plays the script twice. The driver and out are not used until the check has passed, so a script
// that fails it prints nothing and loads nothing into the driver. Both passes must walk the same
// Script object, because kept flights are found by the address of their command.
bool run_script(const Script& script, HostDriver& driver, const RunOptions& options,
                std::ostream& out, std::string& error) {
  CheckHost stand_in(options);
  KeptFlights kept;
  kept.keeping = true;
  ScriptRun check(script, stand_in, options, 0, &kept);
  if (!check.run()) {
    error = check.error();
    return false;
  }
  // From here replay commands take the flights the check stored, instead of storing more.
  kept.keeping = false;
  LiveHost live_host(driver, options, out);
  ScriptRun run(script, live_host, options, stand_in.updates(), &kept);
  const bool ok = run.run();
  // Flushed before the result is looked at, so what a failing run printed up to its failure still
  // comes out.
  out.flush();
  if (!ok) error = run.error();
  return ok;
}

}  // namespace gaugehost
