// The adapter between gaugehost serve and the preview host: every call into the host's driver, the
// renderer, the scenario runner, the flight-track reader and the data-log reader is made here.

#include "session.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/host_variables.h"
#include "host/base/files.h"
#include "host/charts/chart.h"
#include "host/charts/log_reader.h"
#include "host/core/core.h"
#include "host/core/host_driver.h"
#include "host/flights/flight_recording.h"
#include "host/flights/live_flight.h"
#include "host/flights/track.h"
#include "host/platform/platform.h"
#include "host/render/render.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "png.h"

namespace gaugehost::serve {
namespace {

namespace fs = std::filesystem;

// Readers of flights by file name extension: a function that fills a Track from the file's
// bytes. A CSV file is a track or a recorded flight, by its header.
struct TrackFormat {
  const char* extension;  // lower case, with its dot
  bool (*read)(const std::string& path, const std::string& bytes, Track& out, std::string& error);
};
constexpr TrackFormat kTrackFormats[] = {
    {".csv", parse_flight},
};

// Windows-1252, which the modules write their texts in, as UTF-8 for the page.
std::string utf8_of_1252(const char* text) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const char32_t u = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The tokens an element reads, token 0 left out.
std::vector<uint32_t> tokens_read_by(const ELEMENT_HEADER* e) {
  // Both string record forms keep their three source variables right after the header.
  const MODULE_VAR* vars = nullptr;
  std::size_t count = 0;
  if (e->element_type == GAUGE_ELEMENT_STRING) {
    vars = reinterpret_cast<const ELEMENT_STRING*>(e)->source_var;
    count = 3;
  } else if (e->element_type == GAUGE_ELEMENT_ICON) {
    vars = &reinterpret_cast<const ELEMENT_ICON*>(e)->source_var;
    count = 1;
  }
  std::vector<uint32_t> tokens;
  for (std::size_t i = 0; i < count; ++i) {
    if (vars[i].id != GAUGE_TOKEN_NONE) tokens.push_back(vars[i].id);
  }
  return tokens;
}

// One element as the page lays it out.
ElementInfo element_info(Host& host, const Gauge& gauge, const ELEMENT_HEADER* e) {
  ElementInfo info;
  info.resource_id = e->resource_id;
  info.x = e->position.x;
  info.y = e->position.y;
  switch (e->element_type) {
    case GAUGE_ELEMENT_STATIC_IMAGE:
    case GAUGE_ELEMENT_ICON: {
      const bool icon = e->element_type == GAUGE_ELEMENT_ICON;
      info.kind = icon ? "icon" : "image";
      info.record = icon ? "ELEMENT_ICON" : "ELEMENT_STATIC_IMAGE";
      if (const Bitmap* b = host.bitmap(gauge.module, e->resource_id)) {
        info.width = b->width;
        info.height = b->height;
      }
      if (icon) info.switch_count = reinterpret_cast<const ELEMENT_ICON*>(e)->switch_count;
      break;
    }
    case GAUGE_ELEMENT_STRING: {
      info.kind = "string";
      info.record = gauge.version() == GAUGE_HEADER_VERSION_610
                        ? "GAUGE_ELEMENT_STRING_610 (version-610 form)"
                        : "ELEMENT_STRING";
      const StringView s = host.string_view(e);
      info.width = s.look->img_size.x;
      info.height = s.look->img_size.y;
      info.font = s.look->font_name ? s.look->font_name : "";
      info.weight = s.look->font_weight;
      info.charset = s.look->char_set;
      info.text_flags = s.look->draw_text_flags;
      info.max_length = s.look->max_string_length;
      info.hilite = s.look->hilite_color;
      break;
    }
    default:
      info.kind = "kind " + std::to_string(e->element_type);
      info.record = "unknown";
  }
  info.tokens = tokens_read_by(e);
  return info;
}

}  // namespace

struct Session::Impl {
  std::string folder;
  Host host;
  HostDriver driver{host};
  std::vector<std::string> offered;  // module file names in the folder, sorted
  std::map<std::string, std::string> load_errors;
  std::vector<std::pair<int, std::shared_ptr<Track>>> tracks;
  std::map<int, std::string> track_names;
  std::map<int, std::vector<FlightPhase>> track_phases;
  int next_track = 1;
  std::deque<Notice> notices;
  std::uint64_t notices_told = 0;
  std::unique_ptr<LiveFlight> live;

  // An open gauge by its id.
  Gauge* find(const std::string& id) const {
    const std::optional<GaugeId> gauge = parse_gauge_id(id);
    return gauge ? driver.find_installed(*gauge) : nullptr;
  }

  void tell(const std::string& text) {
    notices.push_back({++notices_told, text});
    if (notices.size() > kMostNotices) notices.pop_front();
  }

  Module* load_offered(const std::string& name, std::string& error) {
    if (Module* m = host.module_named(name)) return m;
    for (const std::string& file : offered) {
      if (fs::path(file).stem().string() != name) continue;
      Module* m = host.load((fs::path(folder) / file).string(), error);
      if (m == nullptr) load_errors[name] = error;
      return m;
    }
    error = "no module " + name + " in the modules folder";
    return nullptr;
  }

  const Track* track(int id) const {
    for (const auto& [key, t] : tracks) {
      if (key == id) return t.get();
    }
    return nullptr;
  }
};

Session::Session(std::string modules_folder) : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(modules_folder);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(impl_->folder, ec)) {
    std::error_code file_ec;
    if (!entry.is_regular_file(file_ec)) continue;
    if (lowered(entry.path().extension().string()) != ".gau") continue;
    impl_->offered.push_back(entry.path().filename().string());
  }
  std::sort(impl_->offered.begin(), impl_->offered.end());
}

Session::~Session() = default;

bool Session::run_script(const std::string& path, std::string& output, std::string& error) {
  Script script;
  if (!read_script(path, script, error)) return false;
  script.folder = fs::absolute(fs::path(script.folder)).string();
  RunOptions options;
  options.modules_folder = impl_->folder;
  options.snapshot = snapshot_function();
  options.notice = [this](const std::string& text) { impl_->tell(text); };
  std::ostringstream out;
  const bool ok = gaugehost::run_script(script, impl_->driver, options, out, error);
  output = out.str();
  return ok;
}

void Session::load_offered_modules() {
  for (const std::string& file : impl_->offered) {
    std::string error;
    impl_->load_offered(fs::path(file).stem().string(), error);
  }
}

std::vector<ModuleEntry> Session::modules() const {
  std::vector<ModuleEntry> out;
  auto add = [&](const Module* m, const std::string& name) {
    ModuleEntry entry;
    entry.name = name;
    if (m != nullptr) {
      entry.loaded = true;
      for (GAUGEHDR* h : m->gauges) {
        if (h->gauge_name != nullptr) entry.gauges.push_back(h->gauge_name);
      }
    } else {
      const auto e = impl_->load_errors.find(name);
      entry.error = e == impl_->load_errors.end() ? "not loaded" : e->second;
    }
    out.push_back(std::move(entry));
  };
  for (const std::string& file : impl_->offered) {
    const std::string name = fs::path(file).stem().string();
    add(impl_->host.module_named(name), name);
  }
  // Modules a script loaded from elsewhere.
  for (const auto& m : impl_->host.modules()) {
    if (std::none_of(out.begin(), out.end(),
                     [&](const ModuleEntry& e) { return e.name == m->name; })) {
      add(m.get(), m->name);
    }
  }
  return out;
}

bool Session::open(const std::string& id, std::string& error) {
  const std::optional<GaugeId> named = parse_gauge_id(id);
  if (!named) {
    error = "expected a gauge as module!gauge, not '" + id + "'";
    return false;
  }
  if (impl_->load_offered(named->module, error) == nullptr) return false;
  Gauge* gauge = impl_->driver.find(*named);
  if (gauge == nullptr) {
    error = "module " + named->module + " has no gauge '" + named->gauge + "'";
    return false;
  }
  impl_->host.install(gauge);
  return true;
}

bool Session::close(const std::string& id, std::string& error) {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
  impl_->host.kill(gauge);
  return true;
}

std::vector<std::string> Session::open_gauges() const {
  std::vector<std::string> out;
  for (const Gauge* g : impl_->host.installed_gauges()) {
    out.push_back(HostDriver::id_of(*g).text());
  }
  return out;
}

bool Session::layout(const std::string& id, GaugeLayout& out) const {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) return false;
  Host& host = impl_->host;
  out = GaugeLayout();
  out.id = id;
  out.module = gauge->module->name;
  out.gauge = gauge->name();
  out.header_version = gauge->version();
  if (const Bitmap* root = host.bitmap(gauge->module, gauge->root()->resource_id)) {
    out.width = root->width;
    out.height = root->height;
  }
  int index = 0;
  for (const ElementView& view : host.elements(gauge)) {
    ElementInfo info = element_info(host, *gauge, view.element);
    info.index = index++;
    info.depth = view.depth;
    out.elements.push_back(std::move(info));
  }
  for (const MOUSERECT& area : host.mouse_areas(gauge)) {
    MouseAreaInfo a;
    a.kind = area.rect_type == GAUGE_MOUSE_PARENT  ? "parent"
             : area.rect_type == GAUGE_MOUSE_CHILD ? "child"
                                                   : "end of parent";
    a.x = area.relative_box.x;
    a.y = area.relative_box.y;
    a.width = area.relative_box.w;
    a.height = area.relative_box.h;
    a.cursor = area.cursor;
    a.help_id = area.help_id;
    a.clickable = takes_left_clicks(area);
    out.mouse_areas.push_back(a);
  }
  return true;
}

std::vector<GaugeState> Session::states() const {
  std::vector<GaugeState> out;
  const Host& host = impl_->host;
  for (const Gauge* gauge : host.installed_gauges()) {
    GaugeState state;
    state.id = HostDriver::id_of(*gauge).text();
    for (const ElementView& view : host.elements(gauge)) {
      const ELEMENT_HEADER* e = view.element;
      ShownElement s;
      if (e->element_type == GAUGE_ELEMENT_STRING) {
        const StringView v = host.string_view(e);
        s.kind = ShownElement::Kind::kString;
        s.has_text = v.text != nullptr;
        if (v.text != nullptr) s.text = utf8_of_1252(v.text);
        s.fg = v.look->fg_color;
        s.bg = v.look->bg_color;
      } else if (e->element_type == GAUGE_ELEMENT_ICON) {
        s.kind = ShownElement::Kind::kIcon;
        s.shown = reinterpret_cast<const ELEMENT_ICON*>(e)->image_index;
      }
      state.elements.push_back(std::move(s));
    }
    out.push_back(std::move(state));
  }
  return out;
}

std::vector<std::uint32_t> Session::tokens_read() const {
  std::vector<std::uint32_t> tokens;
  for (const Gauge* gauge : impl_->host.installed_gauges()) {
    for (const ElementView& view : impl_->host.elements(gauge)) {
      const std::vector<uint32_t> read = tokens_read_by(view.element);
      tokens.insert(tokens.end(), read.begin(), read.end());
    }
  }
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

void Session::set_var(std::uint32_t token, double value) { impl_->driver.set_var(token, value); }
double Session::var(std::uint32_t token) const { return impl_->host.var(token); }
void Session::set_word(std::size_t index, std::int32_t value) {
  impl_->driver.set_word(index, value);
}
std::int32_t Session::word(std::size_t index) const {
  return index < kDataBlockWords ? impl_->host.word(index) : 0;
}
double Session::tick() const { return impl_->host.var(TICK18); }
void Session::update() {
  for (const SwitchWatch::Notice& notice : impl_->driver.update()) {
    impl_->tell(notice.about.empty() ? notice.text : notice.about + ": " + notice.text);
  }
}

void Session::tell(const std::string& text) { impl_->tell(text); }

std::vector<Notice> Session::notices() const {
  return {impl_->notices.begin(), impl_->notices.end()};
}

bool Session::click(const std::string& id, int x, int y, std::string& error) {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
  return impl_->driver.click(*gauge, x, y);
}

bool Session::hit(const std::string& id, int x, int y, Hit& out) const {
  const Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) return false;
  const GaugeHit hit = impl_->driver.hit(*gauge, x, y);
  out = {hit.help_id, hit.cursor, hit.clickable, hit.element};
  return true;
}

bool Session::render(const std::string& id, int scale, int& width, int& height,
                     std::vector<std::uint32_t>& pixels, std::string& error) {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
#ifdef _WIN32
  Picture picture;
  if (!render_gauge(impl_->host, *gauge, scale, picture, error)) return false;
  width = picture.width;
  height = picture.height;
  pixels = std::move(picture.pixels);
  return true;
#else
  (void)scale;
  (void)width;
  (void)height;
  (void)pixels;
  error = "this build has no GDI renderer: the page draws the gauge itself";
  return false;
#endif
}

bool Session::bitmap_png(const std::string& module, std::uint32_t resource_id, std::string& png,
                         std::string& error) {
  Module* m = impl_->host.module_named(module);
  if (m == nullptr) {
    error = "no module " + module + " is loaded";
    return false;
  }
  const Bitmap* b = impl_->host.bitmap(m, resource_id);
  if (b == nullptr) {
    error = "module " + module + " has no bitmap " + std::to_string(resource_id);
    return false;
  }
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(b->width) * b->height);
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x)
      pixels[static_cast<std::size_t>(y) * b->width + x] = b->rgb(x, y);
  }
  png = encode_png(b->width, b->height, pixels);
  if (png.empty()) error = "cannot encode bitmap " + std::to_string(resource_id);
  return !png.empty();
}

std::optional<int> Session::add_track(const std::string& name, const std::string& bytes,
                                      std::string& error) {
  const std::string extension = lowered(fs::path(name).extension().string());
  for (const TrackFormat& format : kTrackFormats) {
    if (extension != format.extension) continue;
    auto track = std::make_shared<Track>();
    if (!format.read(name, bytes, *track, error)) return std::nullopt;
    const int id = impl_->next_track++;
    impl_->tracks.emplace_back(id, std::move(track));
    impl_->track_names[id] = fs::path(name).filename().string();
    return id;
  }
  error = "no reader for flight tracks named *" + extension + " (tracks are CSV files)";
  return std::nullopt;
}

bool Session::remove_track(int id) {
  auto& tracks = impl_->tracks;
  const auto found = std::find_if(tracks.begin(), tracks.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  if (found == tracks.end()) return false;
  tracks.erase(found);
  impl_->track_names.erase(id);
  impl_->track_phases.erase(id);
  return true;
}

std::optional<int> Session::add_track_file(const std::string& path, std::string& error,
                                           std::string& warning) {
  std::string bytes;
  if (!read_file(path, bytes, error)) return std::nullopt;
  const std::optional<int> id = add_track(path, bytes, error);
  if (!id) return id;
  if (const std::optional<double> first = recording_first_sim_time(bytes)) {
    const FlightSpan span{*first, impl_->track(*id)->rows()};
    if (!flight_phases_beside(path, span, impl_->track_phases[*id], warning)) {
      warning =
          "no phases on the timeline of " + fs::path(path).filename().string() + ": " + warning;
    }
  }
  return id;
}

std::optional<TrackInfo> Session::track(int id) const {
  const Track* t = impl_->track(id);
  if (t == nullptr) return std::nullopt;
  TrackInfo info;
  info.id = id;
  info.name = impl_->track_names.at(id);
  info.rows = t->rows();
  if (const auto phases = impl_->track_phases.find(id); phases != impl_->track_phases.end()) {
    info.phases = phases->second;
  }
  for (const Target& c : t->columns) {
    if (c.word) {
      info.columns.push_back("w" + std::to_string(c.index));
    } else if (const GaugeHostVariable* v = gauge_host_variable(c.index)) {
      info.columns.push_back(v->name);
    } else {
      info.columns.push_back(std::to_string(c.index));
    }
  }
  return info;
}

std::vector<TrackInfo> Session::tracks() const {
  std::vector<TrackInfo> out;
  for (const auto& [id, t] : impl_->tracks) out.push_back(*track(id));
  return out;
}

bool Session::apply_track_row(int id, std::size_t row) {
  const Track* t = impl_->track(id);
  if (t == nullptr || row >= t->rows()) return false;
  for (std::size_t i = 0; i < t->columns.size(); ++i) {
    if (const auto cell = t->cell(row, i)) impl_->driver.put(t->columns[i], *cell);
  }
  return true;
}

bool Session::apply_track_before(int id, std::size_t row) {
  const Track* t = impl_->track(id);
  if (t == nullptr || row > t->rows()) return false;
  for (std::size_t c = 0; c < t->columns.size(); ++c) {
    for (std::size_t r = row; r-- > 0;) {
      if (const auto cell = t->cell(r, c)) {
        impl_->driver.put(t->columns[c], *cell);
        break;
      }
    }
  }
  return true;
}

bool Session::restart_modules(std::string& error) {
  const std::vector<std::string> open_now = open_gauges();
  for (const std::string& id : open_now) {
    const std::string name = parse_gauge_id(id)->module;
    const bool offered =
        std::any_of(impl_->offered.begin(), impl_->offered.end(),
                    [&](const std::string& f) { return fs::path(f).stem() == name; });
    if (Module* m = impl_->host.module_named(name); m != nullptr && offered)
      impl_->driver.unload(m);
  }
  for (const std::string& id : open_now) {
    if (impl_->find(id) == nullptr && !open(id, error)) return false;
  }
  return true;
}

std::optional<TrackStart> Session::track_start(int id) const {
  const Track* t = impl_->track(id);
  if (t == nullptr) return std::nullopt;
  TrackStart start;
  start.tick = tick();
  for (const Target& c : t->columns) {
    start.values.push_back(c.word ? word(c.index) : var(c.index));
  }
  return start;
}

bool Session::restore_track_start(int id, const TrackStart& start) {
  const Track* t = impl_->track(id);
  if (t == nullptr || start.values.size() != t->columns.size()) return false;
  for (std::size_t c = 0; c < t->columns.size(); ++c) {
    impl_->driver.put(t->columns[c], start.values[c]);
  }
  impl_->driver.set_var(TICK18, start.tick);
  return true;
}

bool Session::start_live(const std::string& endpoint, std::string& error) {
  Endpoint where;
  if (!parse_endpoint(endpoint, where, error)) return false;
  // The host thread paces the updates and polls the link; the flight never ends of itself: a
  // silent link stays on until it is stopped, so that a sender may come back.
  LiveLimits limits;
  limits.paced = false;
  limits.silence_ends = 1e300;
  auto flight = std::make_unique<LiveFlight>();
  impl_->live.reset();  // its port is free again before the new one opens
  if (!flight->open(where, limits, {}, error)) return false;
  impl_->live = std::move(flight);
  return true;
}

void Session::stop_live() { impl_->live.reset(); }

bool Session::live_on() const { return impl_->live != nullptr; }

bool Session::apply_live() {
  LiveFlight* flight = impl_->live.get();
  TrackRow row;
  if (flight == nullptr || !flight->next(row)) return false;
  bool applied = false;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (!row.cells[i]) continue;
    impl_->driver.put(flight->columns()[i], *row.cells[i]);
    applied = true;
  }
  return applied;
}

std::optional<LiveStatus> Session::live_status() {
  if (impl_->live == nullptr) return std::nullopt;
  LiveSource& link = impl_->live->link();
  const double now = impl_->live->now();
  static constexpr const char* kStates[] = {"waiting", "live", "silent"};
  const LiveCounts& n = link.counts();
  LiveStatus s;
  s.state = kStates[static_cast<int>(link.state(now))];
  s.address = link.endpoint().address;
  s.port = link.port();
  s.age = link.age(now);
  s.samples_per_second = link.samples_per_second(now);
  s.received = n.received;
  s.shown = n.used;
  s.replaced = n.dropped;
  s.new_flights = n.new_flights;
  s.new_senders = n.new_senders;
  s.refused = {{"wrong_columns", n.wrong_columns},
               {"not_a_number", n.not_a_number},
               {"not_finite", n.not_finite},
               {"too_long", n.too_long},
               {"other_sender", n.other_sender},
               {"out_of_order", n.out_of_order},
               {"repeated", n.repeated}};
  return s;
}

bool Session::can_render() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

std::vector<VariableInfo> Session::variables() {
  std::vector<VariableInfo> out;
  for (const GaugeHostVariable& v : kGaugeHostVariables) {
    out.push_back({v.token, v.name, v.meaning, v.unit});
  }
  return out;
}

std::optional<VariableInfo> Session::variable(std::uint32_t token) {
  if (const GaugeHostVariable* v = gauge_host_variable(token)) {
    return VariableInfo{v->token, v->name, v->meaning, v->unit};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> Session::variable_token(const std::string& name_or_token) {
  if (const GaugeHostVariable* v = gauge_host_variable(std::string_view(name_or_token))) {
    return v->token;
  }
  if (name_or_token.empty() || name_or_token.size() > 10 ||
      !std::all_of(name_or_token.begin(), name_or_token.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const unsigned long long token = std::stoull(name_or_token);
  if (token == 0 || token > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(token);
}

bool Session::read_log(const std::string& text, LogData& out, std::string& error) {
  // The recorder may be in the middle of a row: read up to the last whole line.
  const std::size_t last = text.find_last_of('\n');
  const std::string whole = last == std::string::npos ? std::string() : text.substr(0, last + 1);
  out = LogData();
  for (std::size_t c = 0; c < kLogColumnCount; ++c) {
    out.columns.push_back(data_log::kColumns[c].name);
    out.units.push_back(chart_unit(static_cast<LogColumn>(c)));
  }
  DataLog log;
  if (!parse_data_log(log_file_name(), whole, log, error)) return false;
  out.ended = log.ended;
  out.rows.reserve(log.rows.size());
  for (const LogRow& row : log.rows) {
    std::array<double, kLogColumnCount> r{};
    std::copy(row.begin(), row.end(), r.begin());
    out.rows.push_back(r);
  }
  return true;
}

const char* Session::log_file_name() { return data_log::kFileName; }
std::size_t Session::data_block_words() { return kDataBlockWords; }

}  // namespace gaugehost::serve
