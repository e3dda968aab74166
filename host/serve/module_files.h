// The modules folder of the workbench: the module files it offers, the private copies they are
// loaded from, and the developer's loop over them (a rebuilt file noticed, loaded again, the
// whole host started afresh from the files there now).
//
// Modules of the folder are loaded from private copies (module_copies.h), so that a rebuild may
// replace the file while the module runs. Host thread only, as every call into the modules.

#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/core/host_driver.h"
#include "module_copies.h"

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

struct OfferedFile;  // module_files.cpp

class ModuleFiles {
 public:
  // Finds the module files of the folder (loading none of them yet).
  ModuleFiles(std::string folder, HostDriver& host);
  ~ModuleFiles();
  ModuleFiles(const ModuleFiles&) = delete;
  ModuleFiles& operator=(const ModuleFiles&) = delete;

  const std::string& folder() const { return folder_; }
  // Loads every module of the folder that is not loaded yet.
  void load_all();
  // The module loaded under that name, or the folder's file of it loaded now; null with why.
  Module* load(const std::string& name, std::string& error);
  // The folder's modules, then those loaded from elsewhere (by a script).
  std::vector<ModuleEntry> entries() const;
  // The library a script's load of `module` opens: a private copy for a file of the folder,
  // the path itself for any other.
  bool library_for(const std::string& module, std::string& library, std::string& why);

  // Looks at each file again: its size and time, and its bytes when those changed; a file
  // counts as rebuilt once a look finds it as the one before did. Returns whether anything
  // states() tells changed.
  bool check();
  std::vector<ModuleFileState> states() const;
  // Whether the module's file holds other bytes now than those last loaded (or refused), looked
  // at now rather than as the looks above last found it (a file just moved into place); a file
  // that cannot be read counts as changed.
  bool file_changed(const std::string& name);
  // Unloads the module (its gauges are killed, then the library closed) and loads its file again
  // through the same checks as at start, reopening the gauges that were open in their order. A
  // file that fails them leaves the module loaded before as it was: false, with why.
  bool reload(const std::string& name, std::string& error);
  // The host as at start: every module unloaded and loaded again (from the files there now),
  // every variable, word and the tick counter back to 0; the gauges that were open reopen.
  // Returns why any module did not load again.
  std::vector<std::string> start_afresh();
  // Loads the modules of the open gauges again from the files they were loaded from and opens
  // their gauges again, in the order they were open: the modules start afresh, remembering
  // nothing of the updates before (a recording ends).
  bool restart_open(std::string& error);

  // A message as the user knows the files: paths into the private copies written as the files
  // of the modules folder they were copied from.
  std::string as_user_sees(const std::string& text) const;
  // Lets go of the private copies without removing them (their libraries stay mapped).
  void abandon() { copies_.abandon(); }

 private:
  OfferedFile* offered_named(const std::string& name);
  OfferedFile* offered_file_at(const std::string& path);
  std::optional<std::string> prepare(OfferedFile& f, std::string& error, bool trial);
  Module* load_file(OfferedFile& f, std::string& error);
  void install_named(Module* module, const std::vector<std::string>& gauges);

  std::string folder_;
  HostDriver& host_;
  ModuleCopies copies_;
  std::vector<OfferedFile> offered_;  // module files in the folder, sorted by name
  // Module files in the folder that are not offered, with why.
  std::vector<std::pair<std::string, std::string>> unusable_;
  std::map<std::string, std::string> load_errors_;
};

}  // namespace gaugehost::serve
