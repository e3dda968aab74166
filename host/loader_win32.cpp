// Windows build: modules are DLLs loaded with LoadLibrary; their bitmaps are RT_BITMAP
// resources under numeric identifiers.

#include <windows.h>

#include "loader.h"

namespace gaugehost {

void keep_closed_libraries_mapped(bool) {}  // only the native fuzzer needs it

bool open_module_library(const std::string& path, ModuleLibrary& out, std::string& error) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  auto* imports = reinterpret_cast<GAUGE_IMPORT_ENTRY*>(GetProcAddress(handle, "ImportTable"));
  auto* linkage = reinterpret_cast<GAUGE_LINKAGE_HEAD*>(GetProcAddress(handle, "Linkage"));
  if (imports == nullptr || linkage == nullptr) {
    // The library is released on this path because out has not been filled, so the caller has no
    // handle to close.
    FreeLibrary(handle);
    error = path + " is not a gauge module (it lacks ImportTable or Linkage)";
    return false;
  }
  out.handle = handle;
  out.path = path;
  out.import_table = imports;
  out.linkage = linkage;
  return true;
}

void close_module_library(ModuleLibrary& library) {
  if (library.handle != nullptr) FreeLibrary(static_cast<HMODULE>(library.handle));
  // The exports point into the library, so they are cleared along with the handle; closing again
  // then does nothing.
  library = ModuleLibrary{};
}

bool read_module_bitmap(const ModuleLibrary& library, uint32_t id, Bitmap& out,
                        std::string& error) {
  auto module = static_cast<HMODULE>(library.handle);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  if (resource == nullptr) {
    error = "no bitmap resource " + std::to_string(id) + " in " + library.path;
    return false;
  }
  // The resource's memory belongs to the loaded module, so there is nothing to free here, but it
  // can be read only while the library stays loaded.
  HGLOBAL loaded = LoadResource(module, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, resource);
  if (data == nullptr) {
    error = "cannot read bitmap resource " + std::to_string(id);
    return false;
  }
  // A bitmap resource has no file header, so it goes straight to parse_dib. The pixels and palette
  // are copied into out, which therefore outlives the library.
  return parse_dib(static_cast<const std::uint8_t*>(data), size, out, error);
}

}  // namespace gaugehost
