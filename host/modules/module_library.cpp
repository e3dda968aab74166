/*
 * Opens a gauge module in three steps: the file check, the platform's loader, then the lookup of
 * the two exports. The output is filled only when all three succeed, and its pointers lead into
 * the loaded library, so they are valid only until the module is closed.
 */
#include "module_library.h"

#include "module_file.h"

namespace gaugehost {

bool open_module_library(const std::string& path, ModuleLibrary& out, std::string& error) {
  if (!check_module_file(path, error)) return false;
  Library library;
  if (!open_library(path, library, error)) return false;
  auto* imports = static_cast<GAUGE_IMPORT_ENTRY*>(library_symbol(library, "ImportTable"));
  auto* linkage = static_cast<GAUGE_LINKAGE_HEAD*>(library_symbol(library, "Linkage"));
  if (imports == nullptr || linkage == nullptr) {
    // The library is already loaded here and out does not own it yet, so it must be closed before
    // returning.
    close_library(library);
    error = "cannot load " + path + ": it is not a gauge module (it lacks ImportTable or Linkage)";
    return false;
  }
  out.library = library;
  out.import_table = imports;
  out.linkage = linkage;
  return true;
}

void close_module_library(ModuleLibrary& module) {
  close_library(module.library);
  // Also clears the export pointers, which dangle once the library is unloaded.
  module = ModuleLibrary{};
}

bool read_module_bitmap(const ModuleLibrary& module, uint32_t id, Bitmap& out, std::string& error) {
  return read_library_bitmap(module.library, id, out, error);
}

}  // namespace gaugehost
