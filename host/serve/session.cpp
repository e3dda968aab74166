// The adapter between gaugehost serve and the preview host: every call into gaugehost::Host, the
// renderer, the scenario runner, the flight-track reader and the data-log reader is made here.

#include "session.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/host_variables.h"
#include "host/chart.h"
#include "host/core.h"
#include "host/flight_recording.h"
#include "host/log_reader.h"
#include "host/platform.h"
#include "host/render.h"
#include "host/script.h"
#include "host/script_runner.h"
#include "host/track.h"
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

bool box_holds(const GAUGE_BOX& box, int x, int y, GAUGE_POINT gauge_size) {
  if (box.x == 0 && box.y == 0 && box.w == 0 && box.h == 0) {
    return x >= 0 && y >= 0 && x < gauge_size.x && y < gauge_size.y;
  }
  return x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
}

// Mouse lists end with an end-of-list record; a list that never ends stops here.
constexpr std::size_t kMaxMouseAreas = 1024;

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool split_id(const std::string& id, std::string& module, std::string& gauge) {
  const std::size_t bang = id.find('!');
  if (bang == std::string::npos || bang == 0 || bang + 1 == id.size()) return false;
  module = id.substr(0, bang);
  gauge = id.substr(bang + 1);
  return true;
}

const uint32_t* source_tokens(const ELEMENT_HEADER* e, std::size_t& count) {
  // Both string record forms keep their three source variables right after the header.
  if (e->element_type == GAUGE_ELEMENT_STRING) {
    count = 3;
    return &reinterpret_cast<const ELEMENT_STRING*>(e)->source_var[0].id;
  }
  if (e->element_type == GAUGE_ELEMENT_ICON) {
    count = 1;
    return &reinterpret_cast<const ELEMENT_ICON*>(e)->source_var.id;
  }
  count = 0;
  return nullptr;
}

}  // namespace

struct Session::Impl {
  std::string folder;
  Host host;
  std::vector<std::string> offered;  // module file names in the folder, sorted
  std::map<std::string, std::string> load_errors;
  std::vector<std::pair<int, std::shared_ptr<Track>>> tracks;
  std::map<int, std::string> track_names;
  int next_track = 1;

  Gauge* find(const std::string& id) const {
    std::string m;
    std::string g;
    if (!split_id(id, m, g)) return nullptr;
    Module* module = host.module_named(m);
    if (module == nullptr) return nullptr;
    for (Gauge* gauge : host.installed_gauges()) {
      if (gauge->module == module && g == gauge->name()) return gauge;
    }
    return nullptr;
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

  void put(const Target& column, FLOAT64 value) {
    if (column.word) {
      // A data-block word holds a whole number; out-of-range values saturate.
      const FLOAT64 v = std::isnan(value) ? 0.0 : std::clamp(value, -2147483648.0, 2147483647.0);
      host.set_word(column.index, static_cast<int32_t>(v));
    } else {
      host.set_var(column.index, value);
    }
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
  std::ostringstream out;
  const bool ok = gaugehost::run_script(script, impl_->host, options, out, error);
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
  std::string m;
  std::string g;
  if (!split_id(id, m, g)) {
    error = "expected a gauge as module!gauge, not '" + id + "'";
    return false;
  }
  Module* module = impl_->load_offered(m, error);
  if (module == nullptr) return false;
  Gauge* gauge = impl_->host.gauge(module, g);
  if (gauge == nullptr) {
    error = "module " + m + " has no gauge '" + g + "'";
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
    out.push_back(g->module->name + "!" + g->name());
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
    const ELEMENT_HEADER* e = view.element;
    ElementInfo info;
    info.index = index++;
    info.depth = view.depth;
    info.resource_id = e->resource_id;
    info.x = e->position.x;
    info.y = e->position.y;
    switch (e->element_type) {
      case GAUGE_ELEMENT_STATIC_IMAGE:
      case GAUGE_ELEMENT_ICON: {
        const bool icon = e->element_type == GAUGE_ELEMENT_ICON;
        info.kind = icon ? "icon" : "image";
        info.record = icon ? "ELEMENT_ICON" : "ELEMENT_STATIC_IMAGE";
        if (const Bitmap* b = host.bitmap(gauge->module, e->resource_id)) {
          info.width = b->width;
          info.height = b->height;
        }
        if (icon) info.switch_count = reinterpret_cast<const ELEMENT_ICON*>(e)->switch_count;
        break;
      }
      case GAUGE_ELEMENT_STRING: {
        info.kind = "string";
        info.record = gauge->version() == GAUGE_HEADER_VERSION_610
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
    std::size_t count = 0;
    const uint32_t* tokens = source_tokens(e, count);
    for (std::size_t i = 0; i < count; ++i) {
      // The token fields lie 16 bytes apart: one MODULE_VAR each.
      const uint32_t token = reinterpret_cast<const MODULE_VAR*>(tokens)[i].id;
      if (token != GAUGE_TOKEN_NONE) info.tokens.push_back(token);
    }
    out.elements.push_back(std::move(info));
  }
  if (gauge->mouse_registered && gauge->mouse_list != nullptr) {
    for (std::size_t i = 0; i < kMaxMouseAreas; ++i) {
      const MOUSERECT& area = gauge->mouse_list[i];
      if (area.rect_type == GAUGE_MOUSE_END_OF_LIST) break;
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
      a.clickable = area.rect_type == GAUGE_MOUSE_CHILD && area.mouse_function != nullptr &&
                    (area.event_flags & GAUGE_MOUSE_LEFT_SINGLE) != 0;
      out.mouse_areas.push_back(a);
    }
  }
  return true;
}

std::vector<GaugeState> Session::states() const {
  std::vector<GaugeState> out;
  const Host& host = impl_->host;
  for (const Gauge* gauge : host.installed_gauges()) {
    GaugeState state;
    state.id = gauge->module->name + "!" + gauge->name();
    for (const ElementView& view : host.elements(gauge)) {
      const ELEMENT_HEADER* e = view.element;
      ElementState s;
      if (e->element_type == GAUGE_ELEMENT_STRING) {
        const StringView v = host.string_view(e);
        s.kind = ElementState::Kind::kString;
        s.has_text = v.text != nullptr;
        if (v.text != nullptr) s.text = utf8_of_1252(v.text);
        s.fg = v.look->fg_color;
        s.bg = v.look->bg_color;
      } else if (e->element_type == GAUGE_ELEMENT_ICON) {
        s.kind = ElementState::Kind::kIcon;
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
      std::size_t count = 0;
      const uint32_t* first = source_tokens(view.element, count);
      for (std::size_t i = 0; i < count; ++i) {
        const uint32_t token = reinterpret_cast<const MODULE_VAR*>(first)[i].id;
        if (token != GAUGE_TOKEN_NONE) tokens.push_back(token);
      }
    }
  }
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

void Session::set_var(std::uint32_t token, double value) { impl_->host.set_var(token, value); }
double Session::var(std::uint32_t token) const { return impl_->host.var(token); }
void Session::set_word(std::size_t index, std::int32_t value) {
  if (index < kDataBlockWords) impl_->host.set_word(index, value);
}
std::int32_t Session::word(std::size_t index) const {
  return index < kDataBlockWords ? impl_->host.word(index) : 0;
}
double Session::tick() const { return impl_->host.var(TICK18); }
void Session::update() { impl_->host.update_cycle(); }

bool Session::click(const std::string& id, int x, int y, std::string& error) {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
  return impl_->host.click(gauge, x, y);
}

bool Session::hit(const std::string& id, int x, int y, Hit& out) const {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) return false;
  Host& host = impl_->host;
  out = Hit();
  out.help_id = host.tooltip(gauge, x, y);
  if (gauge->mouse_registered && gauge->mouse_list != nullptr) {
    // The area a click would reach, found as the host's click finds it.
    for (std::size_t i = 0; i < kMaxMouseAreas; ++i) {
      const MOUSERECT& area = gauge->mouse_list[i];
      if (area.rect_type == GAUGE_MOUSE_END_OF_LIST) break;
      if (area.rect_type != GAUGE_MOUSE_CHILD || area.mouse_function == nullptr) continue;
      if ((area.event_flags & GAUGE_MOUSE_LEFT_SINGLE) == 0) continue;
      if (!box_holds(area.relative_box, x, y, gauge->size)) continue;
      out.cursor = area.cursor;
      out.clickable = true;
      break;
    }
  }
  // Elements are drawn in tree order, so the last that covers the point is on top.
  int index = 0;
  for (const ElementView& view : host.elements(gauge)) {
    const ELEMENT_HEADER* e = view.element;
    int w = 0;
    int h = 0;
    if (e->element_type == GAUGE_ELEMENT_STRING) {
      const StringView s = host.string_view(e);
      w = s.look->img_size.x;
      h = s.look->img_size.y;
    } else if (e->element_type == GAUGE_ELEMENT_STATIC_IMAGE ||
               e->element_type == GAUGE_ELEMENT_ICON) {
      uint32_t id_shown = e->resource_id;
      if (e->element_type == GAUGE_ELEMENT_ICON) {
        const int32_t shown = reinterpret_cast<const ELEMENT_ICON*>(e)->image_index;
        if (shown > 0) id_shown += static_cast<uint32_t>(shown);
      }
      if (const Bitmap* b = host.bitmap(gauge->module, id_shown)) {
        w = b->width;
        h = b->height;
      }
    }
    if (x >= e->position.x && y >= e->position.y && x < e->position.x + w &&
        y < e->position.y + h) {
      out.element = index;
    }
    ++index;
  }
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

std::optional<TrackInfo> Session::track(int id) const {
  const Track* t = impl_->track(id);
  if (t == nullptr) return std::nullopt;
  TrackInfo info;
  info.id = id;
  info.name = impl_->track_names.at(id);
  info.rows = t->rows();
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
    if (const auto cell = t->cell(row, i)) impl_->put(t->columns[i], *cell);
  }
  return true;
}

bool Session::apply_track_before(int id, std::size_t row) {
  const Track* t = impl_->track(id);
  if (t == nullptr || row > t->rows()) return false;
  for (std::size_t c = 0; c < t->columns.size(); ++c) {
    for (std::size_t r = row; r-- > 0;) {
      if (const auto cell = t->cell(r, c)) {
        impl_->put(t->columns[c], *cell);
        break;
      }
    }
  }
  return true;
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
    std::array<double, 17> r{};
    std::copy(row.begin(), row.end(), r.begin());
    out.rows.push_back(r);
  }
  return true;
}

const char* Session::log_file_name() { return data_log::kFileName; }
std::size_t Session::data_block_words() { return kDataBlockWords; }

static_assert(kLogColumnCount == 17, "LogData rows hold one value per log column");

}  // namespace gaugehost::serve
