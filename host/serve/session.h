// The workbench's view of the preview host: the one place where gaugehost serve calls into the
// host (through gaugehost::HostDriver, as every driver of the host does; the renderer, flight
// tracks, the data log reader). Everything else of
// serve sees plain values: gauges by their panel-configuration names ("corvane!us"), elements
// and mouse areas as rows, pictures as PNG bytes.
//
// A Session is not thread-safe, and the modules require that: one thread (the HostThread of
// host_thread.h) owns it and makes every call. The static functions at the end touch no module and
// may be called from any thread.

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/flights/provenance.h"
#include "host/render/draw_size.h"
#include "recorder/log_format.h"

namespace gaugehost {
struct ModelValues;  // host/charts/chart_truth.h
struct RunOptions;   // host/runner/script_runner.h
}  // namespace gaugehost

namespace gaugehost::serve {

// A module file found in the modules folder, and what loading it gave.
struct ModuleEntry {
  std::string name;  // file name without .gau
  bool loaded = false;
  std::string error;  // why it did not load
  std::vector<std::string> gauges;
};

// A module file of the modules folder as the last look at it found it.
struct ModuleFileState {
  std::string name;      // file name without .gau
  bool rebuilt = false;  // its bytes differ from those last loaded (or refused), and have settled
  std::string refused;   // why the bytes there now were refused, "" if they were not
  int reloads = 0;       // times the module was loaded again from its file
};

// One element of a gauge tree, as the page lays it out. Static: taken once per opened gauge.
struct ElementInfo {
  int index = 0;  // in tree order, as a dump counts
  int depth = 0;
  std::string kind;    // "image", "icon", "string", or "kind N" for one the host does not know
  std::string record;  // the record type: ELEMENT_STATIC_IMAGE, ELEMENT_STRING, ...
  std::uint32_t resource_id = 0;
  int x = 0;
  int y = 0;
  int width = 0;  // image and icon: of the bitmap (an icon's first); string: the text box
  int height = 0;
  // Strings: the look (colours may change while the gauge runs: see ShownElement).
  std::string font;
  int weight = 0;
  std::uint32_t charset = 0;
  std::uint32_t text_flags = 0;
  std::uint32_t max_length = 0;
  std::uint32_t hilite = 0;
  // Icons.
  std::uint32_t switch_count = 0;
  std::vector<std::uint32_t> tokens;  // source variables read, token 0 left out
};

struct MouseAreaInfo {
  std::string kind;  // "parent", "child", "end of parent"
  int x = 0;         // a box of all zeros covers the whole gauge
  int y = 0;
  int width = 0;
  int height = 0;
  int cursor = 0;  // -1 none, 5 hand
  std::uint32_t help_id = 0;
  bool clickable = false;  // a child with a callback for left single clicks
};

struct GaugeLayout {
  std::string id;  // "module!gauge"
  std::string module;
  std::string gauge;
  std::uint32_t header_version = 0;
  int width = 0;  // of the root bitmap
  int height = 0;
  std::vector<ElementInfo> elements;
  std::vector<MouseAreaInfo> mouse_areas;  // empty while none is registered
};

// What an element shows after an update: what changes from update to update, per element in
// tree order.
struct ShownElement {
  enum class Kind { kOther, kString, kIcon } kind = Kind::kOther;
  bool has_text = false;
  std::string text;  // UTF-8 (the modules write Windows-1252)
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  int shown = -1;  // icon: the image index shown, -1 for none
};

struct GaugeState {
  std::string id;
  std::vector<ShownElement> elements;
};

// What lies under a point of a gauge.
struct Hit {
  std::uint32_t help_id = 0;  // of the innermost tooltip area, 0 for none
  int cursor = -1;            // of the child area a click would reach, -1 for none
  bool clickable = false;
  int element = -1;  // the topmost element drawn there, by tree index; -1 for none
};

// What the host told along the way without failing, such as a click on corvane's play icon that
// did not start a recording; numbered from 1 in the order told.
struct Notice {
  std::uint64_t number = 0;
  std::string text;
};

struct TrackInfo {
  int id = 0;
  std::string name;
  std::size_t rows = 0;
  std::vector<std::string> columns;  // variable names, tokens or wN
  std::vector<FlightPhase> phases;   // a shipped recording's, from its provenance file
};

// Where a replay of a track starts from: the tick, and the value each of the track's columns
// held before its first row (a column a row leaves empty keeps it). A replay run again from
// here to a row gives what the replay gave at that row.
struct TrackStart {
  double tick = 0;
  std::vector<double> values;  // one per column of the track
};

struct VariableInfo {
  std::uint32_t token = 0;
  std::string name;
  std::string meaning;
  std::string unit;
};

// The live link as the page shows it.
struct LiveStatus {
  std::string state;  // "waiting", "live" or "silent"
  std::string address;
  int port = 0;
  double age = -1;  // seconds since the newest sample arrived; negative before the first
  int samples_per_second = 0;
  long long received = 0;  // datagrams
  long long shown = 0;     // samples an update fed to the gauges
  long long replaced = 0;  // samples a newer one replaced before an update used them
  long long new_flights = 0;
  long long new_senders = 0;
  // Datagrams refused, by reason, in a fixed order: wrong columns, not a number, not finite,
  // too long, second sender, out of order, repeated.
  std::vector<std::pair<std::string, long long>> refused;
};

// The data log as the chart takes it.
struct LogData {
  std::vector<std::string> columns;
  std::vector<std::string> units;  // what each column is read in, "" where it has none
  std::vector<std::array<double, data_log::kColumnCount>> rows;
  bool ended = false;
};

class Session {
 public:
  // modules_folder: where modules may be loaded from, and where the offered ones are found.
  explicit Session(std::string modules_folder);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs a scenario script, relative load paths starting at the modules folder. Its dumps and
  // echoes go to output; each notice is kept, and told to `told` too as it comes (such as the
  // address a live link listens on while the script waits for its sender).
  bool run_script(const std::string& path, std::string& output, std::string& error,
                  const std::function<void(const std::string&)>& told = {});
  // ---- The console: pieces of script run one after another on this host ----
  struct ConsolePicture {
    std::string file;  // as the snapshot command named it
    std::string png;   // the file's bytes
  };
  struct ConsoleRun {
    bool ok = false;
    std::string output;                    // what its dumps and echoes printed
    std::string error;                     // "PATH:LINE: message", as a script's
    std::vector<std::string> lines;        // the commands done, as lines that do them again
    std::vector<ConsolePicture> pictures;  // the snapshots it drew, in order
    std::string current;                   // the current gauge after it, "" for none
  };
  // Reads text as a script named path whose first line is first_line and runs it where the
  // console's pieces before left the host (the current gauge, the gauges opened, the ramps), with
  // a script's check and messages; relative paths start at the server's folder. counted() is
  // called after each update it runs, so that the caller counts it as one of the host's.
  ConsoleRun console(const std::string& path, const std::string& text, int first_line,
                     const std::function<void()>& counted);
  // What each element's callback of an open gauge returned at its last update, in tree order;
  // nullopt for an element without one (or before it ran). Empty for a gauge not open.
  std::vector<std::optional<double>> callback_results(const std::string& id) const;

  // Loads every module of the modules folder that is not loaded yet.
  void load_offered_modules();
  std::vector<ModuleEntry> modules() const;

  // ---- Rebuilt modules, reloads, reset ----
  // Modules of the modules folder are loaded from private copies, so that a rebuild may replace
  // the file while the module runs. Looks at each file again: its size and time, and its bytes
  // when those changed; a file counts as rebuilt once a look finds it as the one before did.
  // Returns whether anything module_files() tells changed.
  bool check_module_files();
  std::vector<ModuleFileState> module_files() const;
  // Whether the module's file holds other bytes now than those last loaded (or refused), looked
  // at now rather than as the looks above last found it (a file just moved into place); a file
  // that cannot be read counts as changed.
  bool file_changed(const std::string& name);
  // Unloads the module (its gauges are killed, then the library closed) and loads its file again
  // through the same checks as at start, reopening the gauges that were open in their order. A
  // file that fails them leaves the module loaded before as it was: false, with why.
  bool reload(const std::string& name, std::string& error);
  // The host as at start: every module unloaded and loaded again (from the files there now),
  // every variable, word and the tick counter back to 0, the live link stopped; the gauges that
  // were open reopen. Returns why any module did not load again.
  std::vector<std::string> reset();

  // ---- Gauges, by id "module!gauge" ----
  bool open(const std::string& id, std::string& error);
  bool close(const std::string& id, std::string& error);
  std::vector<std::string> open_gauges() const;
  bool layout(const std::string& id, GaugeLayout& out) const;
  std::vector<GaugeState> states() const;
  // Every token that an open gauge's elements read, in ascending order.
  std::vector<std::uint32_t> tokens_read() const;

  // ---- The simulator's side ----
  void set_var(std::uint32_t token, double value);
  double var(std::uint32_t token) const;
  void set_word(std::size_t index, std::int32_t value);
  std::int32_t word(std::size_t index) const;
  double tick() const;
  void update();  // one update cycle; the console's ramps move first

  bool click(const std::string& id, int x, int y, std::string& error);
  bool hit(const std::string& id, int x, int y, Hit& out) const;
  // The latest notices (of clicks, updates and scripts), oldest first; kMostNotices are kept.
  static constexpr std::size_t kMostNotices = 16;
  std::vector<Notice> notices() const;
  void tell(const std::string& text);  // a notice of the workbench's own

  // ---- Pictures ----
  // The gauge as snapshot draws it, at a size (Windows build only): pixels 0x00RRGGBB, rows
  // top-down. Encoding them is left to the caller, off the host thread.
  bool render(const std::string& id, const DrawSize& size, int& width, int& height,
              std::vector<std::uint32_t>& pixels, std::string& error);
  // A digest of everything the picture of an open gauge is drawn from (its elements' places,
  // bitmaps, icons shown, texts and looks): the same digest, the same picture at any size.
  // Nullopt for a gauge that is not open.
  std::optional<std::uint64_t> picture_key(const std::string& id) const;
  // A module's bitmap resource as PNG.
  bool bitmap_png(const std::string& module, std::uint32_t resource_id, std::string& png,
                  std::string& error);

  // ---- Flight tracks ----
  // The most the flights kept take in memory together (their rows, not their files: two samples
  // a day apart are a day of rows), so that no upload can take the host's memory.
  static constexpr std::size_t kMostTrackBytes = std::size_t{256} << 20;
  // Reads a track by its file name's extension (see kTrackFormats in session.cpp); returns its id.
  // A flight that would take the flights kept past kMostTrackBytes is refused, saying so, before
  // any of it is kept.
  std::optional<int> add_track(const std::string& name, const std::string& bytes,
                               std::string& error);
  // What a flight would take in memory once added, counted without keeping it; none, with its
  // fault, for a flight add_track would refuse as unreadable.
  std::optional<std::size_t> track_bytes(const std::string& name, const std::string& bytes,
                                         std::string& error);
  // What the flights kept take in memory now.
  std::size_t kept_bytes() const;
  // Reads a flight from a file; a recording takes the phases of the provenance file beside it
  // (see flight_phases_beside). A provenance file that cannot be read leaves the flight without
  // phases and says why in `warning`.
  std::optional<int> add_track_file(const std::string& path, std::string& error,
                                    std::string& warning);
  // Forgets a track; the caller makes sure it is not the one being replayed.
  bool remove_track(int id);
  // The flight model's own values of a track that is a recorded flight, read when it was added;
  // null for a track of host values, which carries none.
  std::shared_ptr<const gaugehost::ModelValues> track_model(int id) const;
  std::vector<TrackInfo> tracks() const;
  std::optional<TrackInfo> track(int id) const;
  // Applies row `row` of a track (its non-empty cells) to the variables and data block.
  bool apply_track_row(int id, std::size_t row);
  // What row `row` of a track gives a variable or a word: nullopt for a column it does not have,
  // or a cell it leaves empty.
  std::optional<double> track_cell(int id, std::size_t row, bool word, std::uint32_t index) const;
  // Sets every column to the value it holds after rows [0, row), without an update.
  bool apply_track_before(int id, std::size_t row);
  // Loads the modules of the open gauges again from the modules folder and opens their gauges
  // again, in the order they were open: the modules start afresh, remembering nothing of the
  // updates before (a recording ends). A module a script loaded from elsewhere stays as it is.
  bool restart_modules(std::string& error);
  // The tick and the track's columns as they are now, and back to them.
  std::optional<TrackStart> track_start(int id) const;
  bool restore_track_start(int id, const TrackStart& start);

  // ---- The live link: a simulator's samples on a UDP port ----
  // Listens on "[ADDR:]PORT" (127.0.0.1 unless ADDR is given), in place of any link before.
  bool start_live(const std::string& endpoint, std::string& error);
  void stop_live();
  bool live_on() const;
  // Reads what has arrived without applying it, so that the link's counts go on while the host
  // is paused; true if a datagram came.
  bool poll_live();
  // Reads what has arrived and applies the newest sample, if no update has had it yet, as a
  // track's row is applied; true if it applied one.
  bool apply_live();
  std::optional<LiveStatus> live_status();

  // A message as the user knows the files: paths into the private copies of the modules
  // written as the files of the modules folder they were copied from.
  std::string as_user_sees(const std::string& text) const;
  // Gives up a session whose host thread a fault stopped: its live link is closed and its
  // private copies let go of; the rest (the modules, in whatever state the fault left them) is
  // never touched or freed again.
  static void abandon(std::unique_ptr<Session> session);

  // ---- Static: no module is touched ----
  static bool can_render();  // whether this build draws through GDI
  static std::vector<VariableInfo> variables();
  static std::optional<VariableInfo> variable(std::uint32_t token);
  static std::optional<std::uint32_t> variable_token(const std::string& name_or_token);
  // Reads a data log's text (see parse_data_log); the text may end in the middle of a line,
  // which is left out.
  static bool read_log(const std::string& text, LogData& out, std::string& error);
  static const char* log_file_name();  // where corvane writes, in the current folder
  static std::size_t data_block_words();

 private:
  struct Impl;
  // The options of a script run on this host: its notices kept (and told), modules of the
  // modules folder from their private copies.
  RunOptions script_options(std::function<void(const std::string&)> told);
  void update_alone();  // an update without the console's ramps
  std::unique_ptr<Impl> impl_;
};

}  // namespace gaugehost::serve
