// Opening a gauge module the way the simulator does: as a library, through its two exports
// ImportTable and Linkage, and its bitmap resources. Platform-specific: LoadLibrary and PE
// resources in the Windows build; dlopen and the bitmap files written beside the module in the
// native build.

#pragma once

#include <string>

#include "bitmap.h"
#include "frame/gauge_api.h"

namespace gaugehost {

struct ModuleLibrary {
  void* handle = nullptr;
  std::string path;
  GAUGE_IMPORT_ENTRY* import_table = nullptr;
  GAUGE_LINKAGE_HEAD* linkage = nullptr;
};

// Opens the library at path and finds its exports; on failure returns false with a reason.
bool open_module_library(const std::string& path, ModuleLibrary& out, std::string& error);
void close_module_library(ModuleLibrary& library);

// Keeps closed libraries mapped (native build): for the fuzzer, whose coverage counters live in
// the modules and must outlast an unload. A library opened again then keeps its state.
void keep_closed_libraries_mapped(bool keep);

// Reads bitmap resource id of an open module.
bool read_module_bitmap(const ModuleLibrary& library, uint32_t id, Bitmap& out, std::string& error);

}  // namespace gaugehost
