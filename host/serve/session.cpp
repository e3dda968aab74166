// The adapter between gaugehost serve and the preview host: every call into the host's driver, the
// renderer, the scenario runner, the flight-track reader and the data-log reader is made here.

#include "session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/host_variables.h"
#include "host/base/files.h"
#include "host/charts/chart.h"
#include "host/charts/chart_truth.h"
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
#include "module_copies.h"
#include "png.h"

namespace gaugehost::serve {
namespace {

namespace fs = std::filesystem;

// Readers of flights by file name extension: a function that fills a Track from the file's
// bytes. A CSV file is a track or a recorded flight, by its header.
struct TrackFormat {
  const char* extension;  // lower case, with its dot
  bool (*measure)(const std::string& path, const std::string& bytes, FlightSize& out,
                  std::string& error);
  bool (*read)(const std::string& path, const std::string& bytes, Track& out, std::string& error,
               std::size_t rows);
};
constexpr TrackFormat kTrackFormats[] = {
    {".csv", measure_flight, parse_flight},
};

// What a flight of that size takes kept: its rows, and a recording's model values.
std::size_t flight_bytes(const std::string& name, const std::string& bytes,
                         const FlightSize& size) {
  std::string first;
  LineReader lines;
  lines.open_text(name, bytes.substr(0, bytes.find('\n')));
  const bool recording = lines.next(first) && is_recording_header(first);
  return size.bytes() + (recording ? model_values_bytes(size.rows) : 0);
}

std::string mebibytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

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

// FNV-1a: over the fields a picture is drawn from, or over a file's bytes.
class Digest {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ULL;
  }
  template <class T>
  void add(const T& field) {
    add(&field, sizeof field);
  }
  void add_text(const char* text) {
    const std::size_t size = text == nullptr ? 0 : std::strlen(text);
    add(size);
    add(text, size);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

// Everything the renderer (render/render.h) reads of a gauge, element by element in tree order.
std::uint64_t picture_digest(const Host& host, const Gauge& gauge) {
  Digest d;
  for (const ElementView& view : host.elements(&gauge)) {
    const ELEMENT_HEADER* e = view.element;
    d.add(e->element_type);
    d.add(e->resource_id);
    d.add(e->position.x);
    d.add(e->position.y);
    if (e->element_type == GAUGE_ELEMENT_ICON) {
      d.add(reinterpret_cast<const ELEMENT_ICON*>(e)->image_index);
    } else if (e->element_type == GAUGE_ELEMENT_STRING) {
      const StringView s = host.string_view(e);
      const GAUGE_STRING_LOOK& look = *s.look;
      d.add(s.text != nullptr);
      d.add_text(s.text);
      d.add_text(look.font_name);
      d.add(look.font_weight);
      d.add(look.char_set);
      d.add(look.img_size.x);
      d.add(look.img_size.y);
      d.add(look.draw_text_flags);
      d.add(look.fg_color);
      d.add(look.bg_color);
    }
  }
  return d.value();
}

// A file's bytes digested: tells a rebuilt module file from the one loaded.
std::uint64_t content_hash(const std::vector<std::uint8_t>& bytes) {
  Digest d;
  d.add(bytes.data(), bytes.size());
  return d.value();
}

// What a look at a file sees without reading it.
struct FileStamp {
  std::uintmax_t size = 0;
  fs::file_time_type time{};
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& path) {
  std::error_code ec;
  FileStamp s;
  s.size = fs::file_size(path, ec);
  if (!ec) s.time = fs::last_write_time(path, ec);
  return ec ? std::nullopt : std::optional<FileStamp>(s);
}

// Reads a module file only if it is a plain file (or a link to one): opening a named pipe or a
// device put in its place would wait, with the host thread, for a writer that may never come.
bool read_plain_file(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec && !fs::is_regular_file(status)) {
    error = "cannot read " + utf8_of(path) + ": it is not a plain file";
    return false;
  }
  return read_file(utf8_of(path), bytes, error);
}

// Why a module file's name cannot name a module of the workbench ("" if it can): a gauge is
// named "module!gauge", so the module's name cannot hold the '!'.
std::string unusable_module_name(const std::string& name) {
  if (name.find('!') != std::string::npos) {
    return "not offered: a gauge is named MODULE!GAUGE, so a module's name cannot hold '!' "
           "(rename the file)";
  }
  return "";
}

// A module file of the modules folder, and what became of its bytes.
struct OfferedFile {
  std::string file;  // file name in the folder
  std::string name;  // the module's name: the file name without its extension
  bool tried = false;
  std::uint64_t tried_hash = 0;   // of the bytes last loaded or refused
  std::string refused;            // why those bytes were refused, "" if they loaded
  std::optional<FileStamp> seen;  // at the last look, with the hash of the bytes then
  std::uint64_t seen_hash = 0;
  bool settled = false;  // the last look found what the one before it did
  int reloads = 0;
  fs::path copy;  // the private copy the module was loaded from; empty if none

  bool rebuilt() const { return tried && settled && seen && seen_hash != tried_hash; }
};

// The host and its façade, made anew by a reset (one host may live at a time).
struct HostCore {
  Host host;
  HostDriver driver{host};
  // The console's script, made at its first line; it goes with the host it runs on. What its
  // snapshots drew, and who counts its updates, during a piece.
  std::unique_ptr<ScriptConsole> console;
  std::shared_ptr<std::vector<std::string>> console_drawn;
  std::shared_ptr<std::function<void()>> console_counted;
};

}  // namespace

struct Session::Impl {
  std::string folder;
  ModuleCopies copies;  // the modules of the folder are loaded from these
  std::unique_ptr<HostCore> core = std::make_unique<HostCore>();
  std::vector<OfferedFile> offered;  // module files in the folder, sorted by name
  // Module files in the folder that are not offered, with why.
  std::vector<std::pair<std::string, std::string>> unusable;
  std::map<std::string, std::string> load_errors;
  std::vector<std::pair<int, std::shared_ptr<Track>>> tracks;
  std::map<int, std::string> track_names;
  std::map<int, std::shared_ptr<const ModelValues>> track_models;
  std::map<int, std::vector<FlightPhase>> track_phases;
  int next_track = 1;
  std::deque<Notice> notices;
  std::uint64_t notices_told = 0;
  std::unique_ptr<LiveFlight> live;

  ~Impl() {
    core.reset();  // every library closed before the copies go
  }

  Host& host() const { return core->host; }
  HostDriver& driver() const { return core->driver; }

  // An open gauge by its id.
  Gauge* find(const std::string& id) const {
    const std::optional<GaugeId> gauge = parse_gauge_id(id);
    return gauge ? driver().find_installed(*gauge) : nullptr;
  }

  void tell(const std::string& text) {
    notices.push_back({++notices_told, as_user_sees(text)});
    if (notices.size() > kMostNotices) notices.pop_front();
  }

  OfferedFile* offered_named(const std::string& name) {
    for (OfferedFile& f : offered) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }

  fs::path source_of(const OfferedFile& f) const { return file_path(folder) / file_path(f.file); }

  // The offered file that path names, however it is written; null for any other.
  OfferedFile* offered_file_at(const fs::path& path) {
    for (OfferedFile& f : offered) {
      std::error_code ec;
      if (fs::equivalent(path, source_of(f), ec)) return &f;
    }
    return nullptr;
  }

  // A message as the user knows the files: paths into the private copies written as the files
  // of the modules folder they were copied from.
  std::string as_user_sees(const std::string& text) const {
    return copies.as_source(text, file_path(folder));
  }

  // Reads the file, copies it and checks the copy as the loader will; the copy's path, or
  // nothing with why (bytes that were read and copied but fail the checks count as refused).
  std::optional<fs::path> prepare(OfferedFile& f, std::string& error, bool trial) {
    const fs::path source = source_of(f);
    std::vector<std::uint8_t> bytes;
    const std::optional<FileStamp> stamp = stamp_of(source);
    if (!read_plain_file(source, bytes, error)) return std::nullopt;
    const std::optional<fs::path> copy =
        copies.copy(f.file, bytes, file_path(folder) / file_path(f.name + ".bitmaps"), error);
    if (!copy) return std::nullopt;
    f.tried = true;
    f.tried_hash = content_hash(bytes);
    f.seen = stamp;
    f.seen_hash = f.tried_hash;
    f.settled = true;
    if (trial) {
      // The loader's checks and the exports, before the module loaded now is touched.
      ModuleLibrary library;
      if (!open_module_library(utf8_of(*copy), library, error)) {
        error = as_user_sees(error);
        f.refused = error;
        copies.remove(*copy);
        return std::nullopt;
      }
      close_module_library(library);
    }
    return copy;
  }

  // Loads the file's bytes as they are now, from a copy of them.
  Module* load_file(OfferedFile& f, std::string& error) {
    const std::optional<fs::path> copy = prepare(f, error, false);
    Module* m = copy ? host().load(utf8_of(*copy), error) : nullptr;
    if (m == nullptr) {
      error = as_user_sees(error);
      if (copy) f.refused = error;
      load_errors[f.name] = error;
      if (copy) copies.remove(*copy);
      return nullptr;
    }
    f.refused.clear();
    load_errors.erase(f.name);
    f.copy = *copy;
    return m;
  }

  Module* load_offered(const std::string& name, std::string& error) {
    if (Module* m = host().module_named(name)) return m;
    if (OfferedFile* f = offered_named(name)) return load_file(*f, error);
    error = "no module " + name + " in the modules folder";
    return nullptr;
  }

  // The module's gauges that are installed, in the order they were installed.
  std::vector<std::string> installed_of(const Module* module) const {
    std::vector<std::string> names;
    for (const Gauge* g : host().installed_gauges()) {
      if (g->module == module) names.push_back(g->name());
    }
    return names;
  }

  void install_named(Module* module, const std::vector<std::string>& gauges) {
    for (const std::string& name : gauges) {
      if (Gauge* g = host().gauge(module, name)) host().install(g);
    }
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
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(file_path(impl_->folder), ec)) {
    std::error_code file_ec;
    if (!entry.is_regular_file(file_ec)) continue;
    if (lowered(utf8_of(entry.path().extension())) != ".gau") continue;
    files.push_back(utf8_of(entry.path().filename()));
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    OfferedFile f;
    f.file = file;
    f.name = utf8_of(file_path(file).stem());
    if (const std::string why = unusable_module_name(f.name); !why.empty()) {
      impl_->unusable.emplace_back(f.name, why);
    } else {
      impl_->offered.push_back(std::move(f));
    }
  }
}

Session::~Session() = default;

RunOptions Session::script_options(std::function<void(const std::string&)> told) {
  RunOptions options;
  options.modules_folder = impl_->folder;
  options.snapshot = snapshot_function();
  options.notice = [this, told = std::move(told)](const std::string& text) {
    impl_->tell(text);
    if (told) told(text);
  };
  // A module of the modules folder runs from a private copy, as every other load of it does.
  options.library_for = [this](const std::string& module, std::string& library, std::string& why) {
    OfferedFile* f = impl_->offered_file_at(file_path(module));
    if (f == nullptr) {
      library = module;
      return true;
    }
    const std::optional<fs::path> copy = impl_->prepare(*f, why, false);
    if (copy) {
      f->copy = *copy;
      library = utf8_of(*copy);
    }
    return copy.has_value();
  };
  return options;
}

bool Session::run_script(const std::string& path, std::string& output, std::string& error,
                         const std::function<void(const std::string&)>& told) {
  Script script;
  if (!read_script(path, script, error)) return false;
  script.folder = utf8_of(fs::absolute(file_path(script.folder)));
  const RunOptions options = script_options(told);
  std::ostringstream out;
  const bool ok = gaugehost::run_script(script, impl_->driver(), options, out, error);
  output = out.str();
  error = impl_->as_user_sees(error);
  return ok;
}

void Session::load_offered_modules() {
  for (OfferedFile& f : impl_->offered) {
    std::string error;
    if (impl_->host().module_named(f.name) == nullptr) {
      impl_->load_file(f, error);
    } else if (!f.tried) {
      // Loaded by a script from the folder itself: what is there now is taken as what it loaded.
      std::vector<std::uint8_t> bytes;
      if (read_plain_file(impl_->source_of(f), bytes, error)) {
        f.tried = f.settled = true;
        f.tried_hash = f.seen_hash = content_hash(bytes);
        f.seen = stamp_of(file_path(impl_->folder) / file_path(f.file));
      }
    }
  }
}

bool Session::check_module_files() {
  bool changed = false;
  for (OfferedFile& f : impl_->offered) {
    const bool was = f.rebuilt();
    const fs::path path = file_path(impl_->folder) / file_path(f.file);
    const std::optional<FileStamp> now = stamp_of(path);
    // Missing for a moment while a build replaces it: looked at again next time.
    if (!now) continue;
    if (f.seen && *now == *f.seen) {
      f.settled = true;
    } else {
      std::vector<std::uint8_t> bytes;
      std::string error;
      if (!read_plain_file(path, bytes, error)) continue;
      f.seen = now;
      f.seen_hash = content_hash(bytes);
      f.settled = false;
    }
    changed = changed || was != f.rebuilt();
  }
  return changed;
}

std::vector<ModuleFileState> Session::module_files() const {
  std::vector<ModuleFileState> out;
  for (const OfferedFile& f : impl_->offered) {
    const bool refused_now = !f.refused.empty() && f.seen && f.seen_hash == f.tried_hash;
    out.push_back({f.name, f.rebuilt(), refused_now ? f.refused : "", f.reloads});
  }
  return out;
}

bool Session::file_changed(const std::string& name) {
  const OfferedFile* f = impl_->offered_named(name);
  if (f == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  std::string ignored;
  return !f->tried || !read_plain_file(impl_->source_of(*f), bytes, ignored) ||
         content_hash(bytes) != f->tried_hash;
}

bool Session::reload(const std::string& name, std::string& error) {
  OfferedFile* f = impl_->offered_named(name);
  if (f == nullptr) {
    error = "no module " + name + " in the modules folder";
    return false;
  }
  const std::optional<fs::path> copy = impl_->prepare(*f, error, true);
  if (!copy) return false;
  Module* old = impl_->host().module_named(name);
  const std::vector<std::string> gauges = impl_->installed_of(old);
  const fs::path old_copy = f->copy;
  const std::string old_path = old ? old->library.library.path : "";
  if (old != nullptr) impl_->driver().unload(old);
  Module* m = impl_->host().load(utf8_of(*copy), error);
  if (m == nullptr) {
    // Refused after all: the module loaded before comes back as it was.
    error = impl_->as_user_sees(error);
    f->refused = error;
    impl_->copies.remove(*copy);
    std::string ignored;
    Module* back = old_path.empty() ? nullptr : impl_->host().load(old_path, ignored);
    if (back != nullptr) impl_->install_named(back, gauges);
    return false;
  }
  impl_->copies.remove(old_copy);
  f->copy = *copy;
  f->refused.clear();
  impl_->load_errors.erase(name);
  ++f->reloads;
  impl_->install_named(m, gauges);
  return true;
}

std::vector<std::string> Session::reset() {
  // What to bring back: the modules in the order they were loaded, and the gauges open.
  std::vector<std::pair<std::string, std::string>>
      loaded;  // name, path (of a module from elsewhere)
  for (const auto& m : impl_->host().modules())
    loaded.emplace_back(m->name, m->library.library.path);
  std::vector<std::pair<std::string, std::string>> open;  // module, gauge
  for (const Gauge* g : impl_->host().installed_gauges())
    open.emplace_back(g->module->name, g->name());
  impl_->live.reset();
  impl_->core.reset();
  for (OfferedFile& f : impl_->offered) {
    impl_->copies.remove(f.copy);
    f.copy.clear();
  }
  impl_->core = std::make_unique<HostCore>();
  std::vector<std::string> problems;
  for (const auto& [name, path] : loaded) {
    std::string error;
    OfferedFile* f = impl_->offered_named(name);
    const bool ok =
        f ? impl_->load_file(*f, error) != nullptr : impl_->host().load(path, error) != nullptr;
    if (!ok) problems.push_back(error);
    if (ok && f) ++f->reloads;
  }
  for (const auto& [module, gauge] : open) {
    if (Module* m = impl_->host().module_named(module)) impl_->install_named(m, {gauge});
  }
  return problems;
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
  for (const OfferedFile& f : impl_->offered) add(impl_->host().module_named(f.name), f.name);
  for (const auto& [name, why] : impl_->unusable) out.push_back({name, false, why, {}});
  // Modules a script loaded from elsewhere.
  for (const auto& m : impl_->host().modules()) {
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
  Gauge* gauge = impl_->driver().find(*named);
  if (gauge == nullptr) {
    error = "module " + named->module + " has no gauge '" + named->gauge + "'";
    return false;
  }
  impl_->host().install(gauge);
  if (impl_->core->console) impl_->core->console->gauge_opened(*named);
  return true;
}

bool Session::close(const std::string& id, std::string& error) {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
  impl_->host().kill(gauge);
  return true;
}

std::vector<std::string> Session::open_gauges() const {
  std::vector<std::string> out;
  for (const Gauge* g : impl_->host().installed_gauges()) {
    out.push_back(HostDriver::id_of(*g).text());
  }
  return out;
}

bool Session::layout(const std::string& id, GaugeLayout& out) const {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) return false;
  Host& host = impl_->host();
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
  const Host& host = impl_->host();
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
  for (const Gauge* gauge : impl_->host().installed_gauges()) {
    for (const ElementView& view : impl_->host().elements(gauge)) {
      const std::vector<uint32_t> read = tokens_read_by(view.element);
      tokens.insert(tokens.end(), read.begin(), read.end());
    }
  }
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

void Session::set_var(std::uint32_t token, double value) {
  if (impl_->core->console) impl_->core->console->value_set({false, token});
  impl_->driver().set_var(token, value);
}
double Session::var(std::uint32_t token) const { return impl_->host().var(token); }
void Session::set_word(std::size_t index, std::int32_t value) {
  if (impl_->core->console) {
    impl_->core->console->value_set({true, static_cast<std::uint32_t>(index)});
  }
  impl_->driver().set_word(index, value);
}
std::int32_t Session::word(std::size_t index) const {
  return index < kDataBlockWords ? impl_->host().word(index) : 0;
}
double Session::tick() const { return impl_->host().var(TICK18); }
void Session::update() {
  // The console's ramps move with the host's own updates, as they do with a script's.
  if (impl_->core->console) impl_->core->console->before_update();
  update_alone();
}

void Session::update_alone() {
  for (const SwitchWatch::Notice& notice : impl_->driver().update()) {
    impl_->tell(notice.about.empty() ? notice.text : notice.about + ": " + notice.text);
  }
}

void Session::tell(const std::string& text) { impl_->tell(text); }

Session::ConsoleRun Session::console(const std::string& path, const std::string& text,
                                     int first_line, const std::function<void()>& counted) {
  HostCore& core = *impl_->core;
  auto drawn = std::make_shared<std::vector<std::string>>();
  auto count = std::make_shared<std::function<void()>>();
  if (!core.console) {
    RunOptions options = script_options({});
    // The files its snapshots wrote, to show them.
    if (SnapshotFunction draw = options.snapshot) {
      options.snapshot = [draw, drawn](Host& host, const Gauge& gauge, const std::string& file,
                                       const DrawSize& size, std::string& error) {
        const bool ok = draw(host, gauge, file, size, error);
        if (ok) drawn->push_back(file);
        return ok;
      };
    }
    core.console = std::make_unique<ScriptConsole>(core.driver, std::move(options),
                                                   utf8_of(fs::current_path()), [this, count] {
                                                     update_alone();
                                                     if (*count) (*count)();
                                                   });
    core.console_drawn = drawn;
    core.console_counted = count;
    // The gauges the page opened before are the script's, the last one current.
    for (const Gauge* g : impl_->host().installed_gauges()) {
      core.console->gauge_opened(HostDriver::id_of(*g));
    }
  }
  *core.console_counted = counted;
  core.console_drawn->clear();
  ScriptConsole::Ran ran = core.console->run(path, text, first_line);
  *core.console_counted = nullptr;
  ConsoleRun out{
      ran.ok, std::move(ran.output), impl_->as_user_sees(ran.error), std::move(ran.lines), {}, ""};
  for (const std::string& file : *core.console_drawn) {
    ConsolePicture picture{file, {}};
    std::string why;
    if (read_file(file, picture.png, why)) out.pictures.push_back(std::move(picture));
  }
  if (const auto gauge = core.console->current()) out.current = gauge->text();
  return out;
}

std::vector<std::optional<double>> Session::callback_results(const std::string& id) const {
  std::vector<std::optional<double>> out;
  const Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) return out;
  const Host& host = impl_->host();
  for (const ElementView& view : host.elements(gauge)) {
    out.push_back(host.callback_result(gauge->root(), view.element));
  }
  return out;
}

std::vector<Notice> Session::notices() const {
  return {impl_->notices.begin(), impl_->notices.end()};
}

bool Session::click(const std::string& id, int x, int y, std::string& error) {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
  if (impl_->core->console) impl_->core->console->gauge_opened(HostDriver::id_of(*gauge));
  return impl_->driver().click(*gauge, x, y);
}

bool Session::hit(const std::string& id, int x, int y, Hit& out) const {
  const Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) return false;
  const GaugeHit hit = impl_->driver().hit(*gauge, x, y);
  out = {hit.help_id, hit.cursor, hit.clickable, hit.element};
  return true;
}

bool Session::render(const std::string& id, const DrawSize& size, int& width, int& height,
                     std::vector<std::uint32_t>& pixels, std::string& error) {
  Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
#ifdef _WIN32
  Picture picture;
  if (!render_gauge(impl_->host(), *gauge, size, picture, error)) {
    error = impl_->as_user_sees(error);
    return false;
  }
  width = picture.width;
  height = picture.height;
  pixels = std::move(picture.pixels);
  return true;
#else
  (void)size;
  (void)width;
  (void)height;
  (void)pixels;
  error = "this build has no GDI renderer: the page draws the gauge itself";
  return false;
#endif
}

std::optional<std::uint64_t> Session::picture_key(const std::string& id) const {
  const Gauge* gauge = impl_->find(id);
  if (gauge == nullptr) return std::nullopt;
  return picture_digest(impl_->host(), *gauge);
}

bool Session::bitmap_png(const std::string& module, std::uint32_t resource_id, std::string& png,
                         std::string& error) {
  Module* m = impl_->host().module_named(module);
  if (m == nullptr) {
    error = "no module " + module + " is loaded";
    return false;
  }
  std::string why;
  const Bitmap* b = impl_->host().bitmap(m, resource_id, &why);
  if (b == nullptr) {
    error = "module " + module + ": " + impl_->as_user_sees(why);  // missing, or there and broken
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
  const std::string extension = lowered(utf8_of(file_path(name).extension()));
  const auto format = std::find_if(std::begin(kTrackFormats), std::end(kTrackFormats),
                                   [&](const TrackFormat& f) { return extension == f.extension; });
  if (format == std::end(kTrackFormats)) {
    error = "no reader for flight tracks named *" + extension + " (tracks are CSV files)";
    return std::nullopt;
  }
  // What the flight will take is counted before any of it is kept: its rows, not its text.
  FlightSize size;
  if (!format->measure(name, bytes, size, error)) return std::nullopt;
  const std::size_t needed = flight_bytes(name, bytes, size);
  if (kept_bytes() + needed > kMostTrackBytes) {
    error = utf8_of(file_path(name).filename()) + " is a flight of " + std::to_string(size.rows) +
            " updates of " + std::to_string(size.columns) +
            " columns: kept in memory it would take " + mebibytes(needed) +
            ", and the workbench keeps at most " + mebibytes(kMostTrackBytes) + " of flights (" +
            mebibytes(kept_bytes()) + " kept now)";
    return std::nullopt;
  }
  try {
    auto track = std::make_shared<Track>();
    if (!format->read(name, bytes, *track, error, size.rows)) return std::nullopt;
    // A recording's model values, for the chart's lines under the log; a track has none.
    auto model = std::make_shared<ModelValues>();
    std::string ignored;
    const bool modelled =
        read_model_values(name, &bytes, *model, ignored, size.rows) && !model->empty();
    const int id = impl_->next_track++;
    impl_->tracks.emplace_back(id, std::move(track));
    impl_->track_names[id] = utf8_of(file_path(name).filename());
    if (modelled) impl_->track_models[id] = std::move(model);
    return id;
  } catch (const std::bad_alloc&) {
    error = "not enough memory to keep " + utf8_of(file_path(name).filename()) + " (" +
            mebibytes(needed) + ")";
    return std::nullopt;
  }
}

std::optional<std::size_t> Session::track_bytes(const std::string& name, const std::string& bytes,
                                                std::string& error) {
  const std::string extension = lowered(utf8_of(file_path(name).extension()));
  for (const TrackFormat& format : kTrackFormats) {
    if (extension != format.extension) continue;
    FlightSize size;
    if (!format.measure(name, bytes, size, error)) return std::nullopt;
    return flight_bytes(name, bytes, size);
  }
  error = "no reader for flight tracks named *" + extension + " (tracks are CSV files)";
  return std::nullopt;
}

std::size_t Session::kept_bytes() const {
  std::size_t total = 0;
  for (const auto& [id, t] : impl_->tracks) total += t->bytes();
  for (const auto& [id, m] : impl_->track_models) total += m->bytes();
  return total;
}

bool Session::remove_track(int id) {
  auto& tracks = impl_->tracks;
  const auto found = std::find_if(tracks.begin(), tracks.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  if (found == tracks.end()) return false;
  tracks.erase(found);
  impl_->track_names.erase(id);
  impl_->track_models.erase(id);
  impl_->track_phases.erase(id);
  return true;
}

std::shared_ptr<const ModelValues> Session::track_model(int id) const {
  const auto found = impl_->track_models.find(id);
  return found == impl_->track_models.end() ? nullptr : found->second;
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
          "no phases on the timeline of " + utf8_of(file_path(path).filename()) + ": " + warning;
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

std::optional<double> Session::track_cell(int id, std::size_t row, bool word,
                                          std::uint32_t index) const {
  const Track* t = impl_->track(id);
  if (t == nullptr || row >= t->rows()) return std::nullopt;
  for (std::size_t i = 0; i < t->columns.size(); ++i) {
    if (t->columns[i].word == word && t->columns[i].index == index) return t->cell(row, i);
  }
  return std::nullopt;
}

bool Session::apply_track_row(int id, std::size_t row) {
  const Track* t = impl_->track(id);
  if (t == nullptr || row >= t->rows()) return false;
  for (std::size_t i = 0; i < t->columns.size(); ++i) {
    if (const auto cell = t->cell(row, i)) impl_->driver().put(t->columns[i], *cell);
  }
  return true;
}

bool Session::apply_track_before(int id, std::size_t row) {
  const Track* t = impl_->track(id);
  if (t == nullptr || row > t->rows()) return false;
  for (std::size_t c = 0; c < t->columns.size(); ++c) {
    for (std::size_t r = row; r-- > 0;) {
      if (const auto cell = t->cell(r, c)) {
        impl_->driver().put(t->columns[c], *cell);
        break;
      }
    }
  }
  return true;
}

bool Session::restart_modules(std::string& error) {
  // Each module of an open gauge unloaded, then loaded again from the file it was loaded from
  // (a private copy for a module of the modules folder, so that a rebuild waiting to be offered
  // is not taken in passing), and the gauges reopened in the order they were open.
  const std::vector<std::string> open_now = open_gauges();
  std::vector<std::string> paths;
  for (const std::string& id : open_now) {
    Module* m = impl_->host().module_named(parse_gauge_id(id)->module);
    if (m == nullptr) continue;
    paths.push_back(m->library.library.path);
    impl_->driver().unload(m);
  }
  for (const std::string& path : paths) {
    if (impl_->host().load(path, error) == nullptr) {
      error = impl_->as_user_sees(error);
      return false;
    }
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
    impl_->driver().put(t->columns[c], start.values[c]);
  }
  impl_->driver().set_var(TICK18, start.tick);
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
  // The link before listens on until the new one does, so that a link refused (a port another
  // program holds) leaves it as it was; asked for its own port again, it lets go of it first.
  if (impl_->live && where.port != 0 && impl_->live->link().port() == where.port) {
    impl_->live.reset();
  }
  if (!flight->open(where, limits, {}, error)) return false;
  impl_->live = std::move(flight);
  return true;
}

void Session::stop_live() { impl_->live.reset(); }

bool Session::live_on() const { return impl_->live != nullptr; }

bool Session::poll_live() {
  LiveFlight* flight = impl_->live.get();
  if (flight == nullptr) return false;
  const long long before = flight->link().counts().received;
  flight->link().poll(flight->now());
  return flight->link().counts().received != before;
}

bool Session::apply_live() {
  LiveFlight* flight = impl_->live.get();
  TrackRow row;
  if (flight == nullptr || !flight->next(row)) return false;
  bool applied = false;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    if (!row.cells[i]) continue;
    impl_->driver().put(flight->columns()[i], *row.cells[i]);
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

std::string Session::as_user_sees(const std::string& text) const {
  return impl_->as_user_sees(text);
}

void Session::abandon(std::unique_ptr<Session> session) {
  if (session == nullptr) return;
  session->impl_->live.reset();
  session->impl_->copies.abandon();
  session->impl_->host().abandon();
  // Kept where a leak check sees it is still reachable; never destroyed.
  static auto* const given_up = new std::vector<Session*>();
  given_up->push_back(session.release());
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
