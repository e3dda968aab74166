// The commands of scenario scripts: one row each, and the function that runs it.
//
// A function runs twice for every script: in the check, against a stand-in host, and in the run,
// against the host itself (script_runner.h); every mistake it can find, it finds the first time.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "frame/host_variables.h"
#include "host/base/files.h"
#include "host/base/net.h"
#include "host/flights/flight_source.h"
#include "host/flights/live_flight.h"
#include "script_runner.h"

namespace gaugehost {

namespace {

// ---- Gauges by name -----------------------------------------------------------------------------

// The current gauge; false after failing the command.
bool current_gauge(const Command& c, ScriptRun& run, const char* doing, GaugeId& out) {
  if (run.current()) {
    out = *run.current();
    return true;
  }
  return run.fail(c, std::string("no current gauge to ") + doing + "; open one with: gauge NAME");
}

// The gauge a command names, or the current one; false after failing the command.
bool named_gauge(const Command& c, ScriptRun& run, std::size_t arg, const char* doing,
                 GaugeId& out) {
  if (!c.arg(arg).given) return current_gauge(c, run, doing, out);
  const std::string& name = c.arg(arg).text;
  if (const std::optional<GaugeId> gauge = run.opened(name)) {
    out = *gauge;
    return true;
  }
  const std::string shown = quoted_start(name);
  return run.fail(c, "no gauge '" + shown + "' has been opened; open it with: gauge " + shown);
}

// ---- The commands -------------------------------------------------------------------------------

bool run_load(const Command& c, ScriptRun& run) {
  const std::string path = run.module_path(c.arg(0).text);
  const std::string name = stem_of(path);
  for (const std::string& module : run.host().modules()) {
    if (module == name) return run.fail(c, "module " + quoted_start(name) + " is already loaded");
  }
  std::error_code unknown;
  if (!std::filesystem::exists(file_path(path), unknown) && !unknown) {
    return run.fail(c, "cannot load " + path + ": there is no such file; " +
                           (run.options().modules_folder.empty()
                                ? "modules are looked for in the script's folder, unless "
                                  "--modules DIR says where they are"
                                : "modules are looked for in the --modules folder"));
  }
  std::string loaded;
  std::string error;
  if (!run.host().load(path, loaded, error)) return run.fail(c, error);
  return true;
}

bool run_unload(const Command& c, ScriptRun& run) {
  const std::string& name = c.arg(0).text;
  for (const std::string& module : run.host().modules()) {
    if (module != name) continue;
    run.forget_module(name);
    run.host().unload(name);
    return true;
  }
  return run.fail(c, "no module " + quoted_start(name) + " is loaded");
}

bool run_datablock(const Command& c, ScriptRun& run) {
  run.host().supply_data_block(c.arg(0).on);
  return true;
}

bool run_gauge(const Command& c, ScriptRun& run) {
  const std::string& gauge = c.arg(0).text;
  const std::string wanted = c.arg(1).given ? c.arg(1).text : "";
  for (const std::string& module : run.host().modules()) {
    if (!wanted.empty() && module != wanted) continue;
    for (const std::string& name : run.host().gauges_of(module)) {
      if (name != gauge) continue;
      const GaugeId key = {module, gauge};
      run.host().install(key);
      run.open(key);
      return true;
    }
  }
  return run.fail(c, "no loaded module has a gauge '" + quoted_start(gauge) + "'" +
                         (wanted.empty() ? "" : " (in module " + quoted_start(wanted) + ")"));
}

bool run_install(const Command& c, ScriptRun& run) {
  GaugeId gauge;
  if (!named_gauge(c, run, 0, "install", gauge)) return false;
  run.host().install(gauge);
  return true;
}

bool run_kill(const Command& c, ScriptRun& run) {
  GaugeId gauge;
  if (!named_gauge(c, run, 0, "kill", gauge)) return false;
  run.host().kill(gauge);
  return true;
}

bool run_set(const Command& c, ScriptRun& run) {
  run.put(c.arg(0).target, c.arg(1).number);
  return true;
}

bool run_word(const Command& c, ScriptRun& run) {
  run.put({true, static_cast<uint32_t>(c.arg(0).whole)}, c.arg(1).number);
  return true;
}

// A data-block word takes whole numbers of 32 bits: a ramp of one runs between two such values.
bool word_value(FLOAT64 value) {
  return std::isfinite(value) && value >= -2147483648.0 && value <= 2147483647.0;
}

// A ramp runs between two finite values: with an infinity or NaN at either end, every update on
// the way would be an infinity or NaN (from -inf to inf, inf - inf), which set gives plainly.
bool run_ramp(const Command& c, ScriptRun& run) {
  const Target& target = c.arg(0).target;
  for (std::size_t i : {1, 2}) {
    const std::string value = quoted_start(c.arg(i).text);
    if (target.word && !word_value(c.arg(i).number)) {
      return run.fail(c, "expected a data-block word value from -2147483648 to 2147483647, not '" +
                             value + "'");
    }
    if (!std::isfinite(c.arg(i).number)) {
      return run.fail(c, "expected a ramp between finite values, not '" + value +
                             "'; set gives a variable inf, -inf or nan");
    }
  }
  run.ramp(target, c.arg(1).number, c.arg(2).number, c.arg(3).whole);
  return true;
}

bool run_run(const Command& c, ScriptRun& run) {
  for (long long i = 0; i < c.arg(0).whole; ++i) run.update();
  return true;
}

bool run_click(const Command& c, ScriptRun& run) {
  GaugeId gauge;
  if (!current_gauge(c, run, "click", gauge)) return false;
  run.host().click(gauge, static_cast<int>(c.arg(0).whole), static_cast<int>(c.arg(1).whole));
  return true;
}

bool run_dump(const Command& c, ScriptRun& run) {
  GaugeId gauge;
  if (!named_gauge(c, run, 0, "dump", gauge)) return false;
  run.host().print(run.host().dump(gauge));
  return true;
}

bool run_snapshot(const Command& c, ScriptRun& run) {
  GaugeId gauge;
  if (!current_gauge(c, run, "draw", gauge)) return false;
  if (!run.host().installed(gauge)) {
    return run.fail(c, "gauge " + gauge.gauge + " is not installed; install it before drawing it");
  }
  DrawSize size;
  if (c.arg(1).given) size.scale = static_cast<int>(c.arg(1).whole);
  if (c.arg(2).given) size.width = static_cast<int>(c.arg(2).whole);
  if (c.arg(3).given) size.height = static_cast<int>(c.arg(3).whole);
  if (c.arg(1).given && (c.arg(2).given || c.arg(3).given)) {
    return run.fail(c, "a snapshot is drawn at a scale or at a width and height, not both");
  }
  std::string error;
  if (!run.host().snapshot(gauge, c.arg(0).text, size, error)) return run.fail(c, error);
  return true;
}

// One update from a row of a flight: the values it gives, then the update.
void update_from(const FlightSource& flight, const TrackRow& row, ScriptRun& run) {
  run.put_row(flight.columns(), row);
  run.update();
}

// The most of a flight the check keeps in memory for the run: 4 Mi cells, 32 MiB of values (a
// six-minute recording's 41 columns are a quarter of a million). A longer flight is read again
// by the run, so that a replay's memory stays bounded whatever its length.
constexpr std::size_t kMostKeptCells = std::size_t{4} << 20;

// Whether the check keeps a flight for the run. A file of more than 64 MiB is not kept: its
// values would outgrow the cells kept long before its end (a recording's row of seven-byte cells
// gives about an update), so reading its rows with their values to keep them would be work
// thrown away. Nothing but the time depends on this: a flight not kept is read again by the run.
// What is not a file (a pipe, which cannot be read again) is always kept.
bool keeps_flight(const std::string& path) {
  constexpr std::uintmax_t kLargestKeptFile = std::uintmax_t{64} << 20;
  std::error_code unknown;
  const std::filesystem::path file = file_path(path);
  return !std::filesystem::is_regular_file(file, unknown) ||
         std::filesystem::file_size(file, unknown) <= kLargestKeptFile;
}

// The flight a replay command reads: what the check kept of it, or the file.
std::unique_ptr<FlightSource> replayed_flight(const Command& c, ScriptRun& run,
                                              std::string& error) {
  KeptFlights* kept = run.kept_flights();
  if (kept != nullptr && !kept->keeping) {
    const auto found = kept->flights.find(&c);
    if (found != kept->flights.end()) {
      std::shared_ptr<const Track> track = std::move(found->second);
      kept->flights.erase(found);
      return replay_of(std::move(track));
    }
  }
  return open_flight(run.script_path(c.arg(0).text), error);
}

// Sets what the rows before a replay's start left each column at, as a replay from the start
// would have left it: a column that only an earlier row gives is shown at the start too.
void apply_held(const FlightSource& flight, std::vector<std::optional<FLOAT64>>& held,
                ScriptRun& run) {
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i]) run.put(flight.columns()[i], *held[i]);
  }
  held.clear();
}

// A replay of a flight track or of a recorded flight, from the update at FROM seconds to the one
// before TO seconds, or the end. The check keeps the rows it reads, up to a limit, for the run.
bool run_replay(const Command& c, ScriptRun& run) {
  const double from = c.arg(1).given ? c.arg(1).number : 0;
  const double to = c.arg(2).given ? c.arg(2).number : INFINITY;
  if (!(from >= 0 && from <= 1e9) || !(to >= from)) {
    return run.fail(c, "expected a time from 0 on, and an end after its start");
  }
  const auto first = static_cast<long long>(std::ceil(from * kUpdatesPerSecond));
  const double last = to * kUpdatesPerSecond;
  std::string error;
  const std::unique_ptr<FlightSource> flight = replayed_flight(c, run, error);
  if (flight == nullptr) return run.fail(c, error);
  KeptFlights* kept = run.kept_flights();
  std::shared_ptr<Track> keeping;
  if (kept != nullptr && kept->keeping && keeps_flight(run.script_path(c.arg(0).text))) {
    keeping = std::make_shared<Track>();
    keeping->columns = flight->columns();
  }
  // The check sets nothing, so once it keeps no more it reads past the rows, counting the
  // updates. The run keeps what the rows before the start give, to set it at the start.
  const bool check = run.host().is_check();
  std::vector<std::optional<FLOAT64>> held(check ? 0 : flight->columns().size());
  TrackRow row;
  for (long long update = 0; static_cast<double>(update) < last; ++update) {
    const bool applied = update >= first;
    const bool row_needed = keeping != nullptr || !check;
    if (!(row_needed ? flight->next(row) : flight->skip())) break;
    if (keeping != nullptr && !keeping->add_within(row, kMostKeptCells)) keeping.reset();
    if (check) {
      if (applied) run.update();
    } else if (!applied) {
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        if (row.cells[i]) held[i] = row.cells[i];
      }
    } else {
      apply_held(*flight, held, run);
      update_from(*flight, row, run);
    }
  }
  if (!flight->error().empty()) return run.fail(c, flight->error());
  apply_held(*flight, held, run);  // a start past the end: the values the whole flight left
  if (keeping != nullptr) kept->flights[&c] = std::move(keeping);
  return true;
}

std::string live_summary(const LiveSource& link, long long updates) {
  const LiveCounts& n = link.counts();
  char text[512];
  std::snprintf(text, sizeof text,
                "live: %lld updates; %lld datagrams: %lld samples, %lld of them shown, %lld "
                "replaced by a newer one first; refused: %lld (%lld wrong columns, %lld not "
                "numbers, %lld not finite, %lld too long, %lld from a second sender, %lld out of "
                "order, %lld repeated); %lld new flights, %lld new senders",
                updates, n.received, n.accepted, n.used, n.dropped, n.refused(), n.wrong_columns,
                n.not_a_number, n.not_finite, n.too_long, n.other_sender, n.out_of_order,
                n.repeated, n.new_flights, n.new_senders);
  return text;
}

// Seconds as a message gives them: 0.5, 300.
std::string seconds_said(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Updates in real time from a simulator's live output, each from the newest sample, from the
// first sample until FOR seconds have passed or the sender has been silent for 10 s. It waits up
// to 5 minutes for the first sample, or FOR seconds if that is shorter; a link that heard no
// sample in that time fails the run.
bool run_live(const Command& c, ScriptRun& run) {
  Endpoint endpoint;
  std::string error;
  if (!parse_endpoint(c.arg(0).text, endpoint, error)) return run.fail(c, error);
  LiveLimits limits;
  if (c.arg(1).given) limits.seconds = c.arg(1).number;
  if (!(limits.seconds > 0)) return run.fail(c, "expected a time after for greater than 0");
  if (run.host().is_check()) {
    // An address that is not this machine's, or a port another program holds, fails here,
    // before the run starts anything (such as a recording).
    DatagramSocket trial;
    return trial.open(endpoint, error) || run.fail(c, error);
  }
  LiveFlight flight;
  if (!flight.open(endpoint, limits, {}, error)) return run.fail(c, error);
  const std::string where = endpoint.address + ":" + std::to_string(flight.link().port());
  run.notice(c, "live: listening on " + where +
                    (is_loopback(endpoint.address)
                         ? ""
                         : ", beyond this machine: any computer that reaches this port can "
                           "send samples"));
  TrackRow row;
  while (flight.next(row)) update_from(flight, row, run);
  run.notice(c, live_summary(flight.link(), flight.update() + 1));
  if (flight.link().counts().accepted == 0) {
    return run.fail(c, "no sample came to " + where + " in " +
                           seconds_said(std::min(limits.first_wait, limits.seconds)) + " s");
  }
  return true;
}

bool run_echo(const Command& c, ScriptRun& run) {
  run.host().print(c.arg(0).text + "\n");
  return true;
}

bool run_locale(const Command& c, ScriptRun& run) {
  std::string error;
  if (!run.host().set_locale(c.arg(0).text, error)) return run.fail(c, error);
  return true;
}

// ---- The table ----------------------------------------------------------------------------------

constexpr ArgRule optional_name(const char* name) { return {ArgKind::kName, name, true}; }

}  // namespace

const std::vector<CommandRow>& command_table() {
  using K = ArgKind;
  // clang-format off
  static const std::vector<CommandRow> table = {
      {"load",      {{K::kPath, "PATH"}},                    "load a module (PATH from the script's folder, or --modules)", run_load},
      {"unload",    {{K::kName, "MODULE"}},                  "kill its gauges, call its deinit routine, unload it", run_unload},
      {"datablock", {{K::kSwitch, "on|off"}},                "whether modules loaded afterwards get a host data block", run_datablock},
      {"gauge",     {{K::kName, "NAME"}, optional_name("MODULE")}, "install a gauge and make it the current one", run_gauge},
      {"install",   {optional_name("NAME")},                 "install a killed gauge again", run_install},
      {"kill",      {optional_name("NAME")},                 "kill a gauge", run_kill},
      {"set",       {{K::kVariable, "VARIABLE"}, {K::kNumber, "VALUE"}}, "set a host variable (its name or token)", run_set},
      {"word",      {{K::kWordIndex, "INDEX"}, {K::kWordValue, "VALUE"}}, "set a word of the host data block (0 to 255)", run_word},
      {"ramp",      {{K::kTarget, "VARIABLE|wN"}, {K::kNumber, "FROM"}, {K::kNumber, "TO"}, {K::kUpdates, "N"}},
                                                             "move a variable, or data-block word N, over the next N updates", run_ramp},
      {"run",       {{K::kUpdates, "N"}},                    "run N update cycles; the tick counter advances by one each", run_run},
      {"click",     {{K::kPixel, "X"}, {K::kPixel, "Y"}}, "left click at a pixel of the current gauge", run_click},
      {"dump",      {optional_name("NAME")},                 "print what a gauge shows", run_dump},
      {"snapshot",  {{K::kPath, "FILE.png", false, nullptr, ".png"}, {K::kScale, "N", true, "scale"}, {K::kSide, "W", true, "width"}, {K::kSide, "H", true, "height"}},
                                                             "draw the current gauge (Windows build) at N times its size, or stretched to W x H pixels as a panel configuration's w, h (one alone keeps its proportions)", run_snapshot},
      {"replay",    {{K::kPath, "FILE.csv"}, {K::kNumber, "S", true, "from"}, {K::kNumber, "S", true, "to"}},
                                                             "one update per row of a flight track or recorded flight, from and to S seconds", run_replay},
      {"live",      {{K::kName, "[ADDR:]PORT"}, {K::kNumber, "S", true, "for"}},
                                                             "updates in real time from FlightGear's live output on a UDP port (ADDR 127.0.0.1 unless given), for S seconds or until it is silent for 10 s", run_live},
      {"echo",      {{K::kRest, "TEXT"}},                    "print a line", run_echo},
      {"locale",    {{K::kName, "NAME"}},                    "set the process locale, as a simulator might", run_locale},
  };
  // clang-format on
  return table;
}

std::string command_usage(const CommandRow& row) {
  std::string usage = row.name;
  for (const ArgRule& arg : row.args) {
    std::string word = arg.keyword ? std::string(arg.keyword) + " " + arg.name : arg.name;
    usage += " " + (arg.optional ? "[" + word + "]" : word);
  }
  return usage;
}

std::string command_help() {
  std::string help;
  for (const CommandRow& row : command_table()) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-34s %s\n", command_usage(row).c_str(), row.help);
    help += line;
  }
  return help;
}

std::string command_reference_markdown() {
  std::string table = "| command | what it does |\n|---|---|\n";
  for (const CommandRow& row : command_table()) {
    // A bar inside a cell would end the cell.
    std::string usage;
    for (char c : command_usage(row)) usage += c == '|' ? std::string("\\|") : std::string(1, c);
    table += "| `" + usage + "` | " + row.help + " |\n";
  }
  return table;
}

std::string variable_reference_markdown() {
  std::string table = "| name | token | what it holds | unit |\n|---|---|---|---|\n";
  for (const GaugeHostVariable& v : kGaugeHostVariables) {
    table += "| `" + std::string(v.name) + "` | " + std::to_string(v.token) + " | " + v.meaning +
             " | " + v.unit + " |\n";
  }
  return table;
}

}  // namespace gaugehost
