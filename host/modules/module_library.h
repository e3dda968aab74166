// Opening a gauge module the way a simulator does: as a library, through its two exports
// ImportTable and Linkage, and its bitmap resources.
//
// What differs per platform is only the library itself (platform/library_win32.cpp: LoadLibrary
// and PE resources; platform/library_native.cpp: dlopen and the bitmap files the native build
// writes beside each module); finding the exports, and checking a file before the platform's
// loader sees it, is shared (module_library.cpp).

#pragma once

#include <string>

#include "bitmap.h"
#include "frame/gauge_api.h"

namespace gaugehost {

// ---- The platform's libraries -------------------------------------------------------------------

struct Library {
  void* handle = nullptr;
  std::string path;
};

// Opens the library at path; on failure false with the platform's reason.
bool open_library(const std::string& path, Library& out, std::string& error);
void* library_symbol(const Library& library, const char* name);
void close_library(Library& library);
// The folder of bitmap files beside the module at path that its library reads them from; empty
// where the library carries its bitmaps in itself (the Windows build's resources).
std::string library_bitmap_folder(const std::string& path);
// Bitmap resource id of an open library.
bool read_library_bitmap(const Library& library, uint32_t id, Bitmap& out, std::string& error);

// ---- Gauge modules ------------------------------------------------------------------------------

struct ModuleLibrary {
  Library library;
  GAUGE_IMPORT_ENTRY* import_table = nullptr;
  GAUGE_LINKAGE_HEAD* linkage = nullptr;
};

// Opens the module at path and finds its exports; on failure returns false with a reason.
bool open_module_library(const std::string& path, ModuleLibrary& out, std::string& error);
void close_module_library(ModuleLibrary& module);

// Reads bitmap resource id of an open module.
bool read_module_bitmap(const ModuleLibrary& module, uint32_t id, Bitmap& out, std::string& error);

}  // namespace gaugehost
