// The module files of the workbench's modules folder, watched, copied and loaded again.

#include "module_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "digest.h"
#include "host/base/files.h"
#include "host/modules/module_library.h"

namespace gaugehost::serve {

namespace fs = std::filesystem;

namespace {

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file's bytes digested: tells a rebuilt module file from the one loaded.
std::uint64_t content_hash(const std::vector<std::uint8_t>& bytes) {
  Digest d;
  d.add(bytes.data(), bytes.size());
  return d.value();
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

}  // namespace

// What a look at a file sees without reading it.
struct FileStamp {
  std::uintmax_t size = 0;
  fs::file_time_type time{};
  bool operator==(const FileStamp&) const = default;
};

namespace {

std::optional<FileStamp> stamp_of(const fs::path& path) {
  std::error_code ec;
  FileStamp s;
  s.size = fs::file_size(path, ec);
  if (!ec) s.time = fs::last_write_time(path, ec);
  return ec ? std::nullopt : std::optional<FileStamp>(s);
}

}  // namespace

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

ModuleFiles::ModuleFiles(std::string folder, HostDriver& host)
    : folder_(std::move(folder)), host_(host) {
  std::error_code ec;
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(file_path(folder_), ec)) {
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
      unusable_.emplace_back(f.name, why);
    } else {
      offered_.push_back(std::move(f));
    }
  }
}

ModuleFiles::~ModuleFiles() = default;

namespace {

fs::path source_of(const std::string& folder, const OfferedFile& f) {
  return file_path(folder) / file_path(f.file);
}

}  // namespace

OfferedFile* ModuleFiles::offered_named(const std::string& name) {
  for (OfferedFile& f : offered_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The offered file that path names, however it is written; null for any other.
OfferedFile* ModuleFiles::offered_file_at(const std::string& path) {
  for (OfferedFile& f : offered_) {
    std::error_code ec;
    if (fs::equivalent(file_path(path), source_of(folder_, f), ec)) return &f;
  }
  return nullptr;
}

std::string ModuleFiles::as_user_sees(const std::string& text) const {
  return copies_.as_source(text, file_path(folder_));
}

// Reads the file, copies it and checks the copy as the loader will; the copy's path, or nothing
// with why (bytes that were read and copied but fail the checks count as refused).
std::optional<std::string> ModuleFiles::prepare(OfferedFile& f, std::string& error, bool trial) {
  const fs::path source = source_of(folder_, f);
  std::vector<std::uint8_t> bytes;
  const std::optional<FileStamp> stamp = stamp_of(source);
  if (!read_plain_file(source, bytes, error)) return std::nullopt;
  const std::optional<fs::path> copy =
      copies_.copy(f.file, bytes, file_path(folder_) / file_path(f.name + ".bitmaps"), error);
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
      copies_.remove(*copy);
      return std::nullopt;
    }
    close_module_library(library);
  }
  return utf8_of(*copy);
}

// Loads the file's bytes as they are now, from a copy of them.
Module* ModuleFiles::load_file(OfferedFile& f, std::string& error) {
  const std::optional<std::string> copy = prepare(f, error, false);
  Module* m = copy ? host_.load(*copy, error) : nullptr;
  if (m == nullptr) {
    error = as_user_sees(error);
    if (copy) f.refused = error;
    load_errors_[f.name] = error;
    if (copy) copies_.remove(file_path(*copy));
    return nullptr;
  }
  f.refused.clear();
  load_errors_.erase(f.name);
  f.copy = file_path(*copy);
  return m;
}

Module* ModuleFiles::load(const std::string& name, std::string& error) {
  if (Module* m = host_.module_named(name)) return m;
  if (OfferedFile* f = offered_named(name)) return load_file(*f, error);
  error = "no module " + name + " in the modules folder";
  return nullptr;
}

bool ModuleFiles::library_for(const std::string& module, std::string& library, std::string& why) {
  OfferedFile* f = offered_file_at(module);
  if (f == nullptr) {
    library = module;
    return true;
  }
  const std::optional<std::string> copy = prepare(*f, why, false);
  if (copy) {
    f->copy = file_path(*copy);
    library = *copy;
  }
  return copy.has_value();
}

void ModuleFiles::install_named(Module* module, const std::vector<std::string>& gauges) {
  for (const std::string& name : gauges) {
    if (Gauge* g = host_.find({module->name, name})) host_.install(*g);
  }
}

void ModuleFiles::load_all() {
  for (OfferedFile& f : offered_) {
    std::string error;
    if (host_.module_named(f.name) == nullptr) {
      load_file(f, error);
    } else if (!f.tried) {
      // Loaded by a script from the folder itself: what is there now is taken as what it loaded.
      std::vector<std::uint8_t> bytes;
      if (read_plain_file(source_of(folder_, f), bytes, error)) {
        f.tried = f.settled = true;
        f.tried_hash = f.seen_hash = content_hash(bytes);
        f.seen = stamp_of(source_of(folder_, f));
      }
    }
  }
}

std::vector<ModuleEntry> ModuleFiles::entries() const {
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
      const auto e = load_errors_.find(name);
      entry.error = e == load_errors_.end() ? "not loaded" : e->second;
    }
    out.push_back(std::move(entry));
  };
  for (const OfferedFile& f : offered_) add(host_.module_named(f.name), f.name);
  for (const auto& [name, why] : unusable_) out.push_back({name, false, why, {}});
  // Modules a script loaded from elsewhere.
  for (const auto& m : host_.modules()) {
    if (std::none_of(out.begin(), out.end(),
                     [&](const ModuleEntry& e) { return e.name == m->name; })) {
      add(m.get(), m->name);
    }
  }
  return out;
}

bool ModuleFiles::check() {
  bool changed = false;
  for (OfferedFile& f : offered_) {
    const bool was = f.rebuilt();
    const fs::path path = source_of(folder_, f);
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

std::vector<ModuleFileState> ModuleFiles::states() const {
  std::vector<ModuleFileState> out;
  for (const OfferedFile& f : offered_) {
    const bool refused_now = !f.refused.empty() && f.seen && f.seen_hash == f.tried_hash;
    out.push_back({f.name, f.rebuilt(), refused_now ? f.refused : "", f.reloads});
  }
  return out;
}

bool ModuleFiles::file_changed(const std::string& name) {
  const OfferedFile* f = offered_named(name);
  if (f == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  std::string ignored;
  return !f->tried || !read_plain_file(source_of(folder_, *f), bytes, ignored) ||
         content_hash(bytes) != f->tried_hash;
}

namespace {

// The module's gauges that are installed, in the order they were installed.
std::vector<std::string> installed_of(const HostDriver& host, const Module* module) {
  std::vector<std::string> names;
  for (const Gauge* g : host.installed_gauges()) {
    if (g->module == module) names.push_back(g->name());
  }
  return names;
}

}  // namespace

bool ModuleFiles::reload(const std::string& name, std::string& error) {
  OfferedFile* f = offered_named(name);
  if (f == nullptr) {
    error = "no module " + name + " in the modules folder";
    return false;
  }
  const std::optional<std::string> copy = prepare(*f, error, true);
  if (!copy) return false;
  Module* old = host_.module_named(name);
  const std::vector<std::string> gauges = installed_of(host_, old);
  const fs::path old_copy = f->copy;
  const std::string old_path = old ? old->library.library.path : "";
  if (old != nullptr) host_.unload(old);
  Module* m = host_.load(*copy, error);
  if (m == nullptr) {
    // Refused after all: the module loaded before comes back as it was.
    error = as_user_sees(error);
    f->refused = error;
    copies_.remove(file_path(*copy));
    std::string ignored;
    Module* back = old_path.empty() ? nullptr : host_.load(old_path, ignored);
    if (back != nullptr) install_named(back, gauges);
    return false;
  }
  copies_.remove(old_copy);
  f->copy = file_path(*copy);
  f->refused.clear();
  load_errors_.erase(name);
  ++f->reloads;
  install_named(m, gauges);
  return true;
}

std::vector<std::string> ModuleFiles::start_afresh() {
  // What to bring back: the modules in the order they were loaded (with the path of one from
  // elsewhere), and the gauges open.
  std::vector<std::pair<std::string, std::string>> loaded;
  for (const auto& m : host_.modules()) loaded.emplace_back(m->name, m->library.library.path);
  std::vector<std::pair<std::string, std::string>> open;  // module, gauge
  for (const Gauge* g : host_.installed_gauges()) open.emplace_back(g->module->name, g->name());
  host_.start_afresh();  // every library closed before the copies go
  for (OfferedFile& f : offered_) {
    copies_.remove(f.copy);
    f.copy.clear();
  }
  std::vector<std::string> problems;
  for (const auto& [name, path] : loaded) {
    std::string error;
    OfferedFile* f = offered_named(name);
    const bool ok = f ? load_file(*f, error) != nullptr : host_.load(path, error) != nullptr;
    if (!ok) problems.push_back(error);
    if (ok && f) ++f->reloads;
  }
  for (const auto& [module, gauge] : open) {
    if (Module* m = host_.module_named(module)) install_named(m, {gauge});
  }
  return problems;
}

bool ModuleFiles::restart_open(std::string& error) {
  // Each module of an open gauge unloaded, then loaded again from the file it was loaded from
  // (a private copy for a module of the modules folder, so that a rebuild waiting to be offered
  // is not taken in passing), and the gauges reopened in the order they were open.
  std::vector<GaugeId> open_now;
  for (const Gauge* g : host_.installed_gauges()) open_now.push_back(HostDriver::id_of(*g));
  std::vector<std::string> paths;
  for (const GaugeId& id : open_now) {
    Module* m = host_.module_named(id.module);
    if (m == nullptr) continue;
    paths.push_back(m->library.library.path);
    host_.unload(m);
  }
  for (const std::string& path : paths) {
    if (host_.load(path, error) == nullptr) {
      error = as_user_sees(error);
      return false;
    }
  }
  for (const GaugeId& id : open_now) {
    if (host_.find_installed(id) != nullptr) continue;
    if (load(id.module, error) == nullptr) return false;
    Gauge* gauge = host_.find(id);
    if (gauge == nullptr) {
      error = "module " + id.module + " has no gauge '" + id.gauge + "'";
      return false;
    }
    host_.install(*gauge);
  }
  return true;
}

}  // namespace gaugehost::serve
