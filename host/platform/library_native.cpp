// Native build: modules are shared objects opened with dlopen; their bitmaps are the .bmp files
// the build writes into <module name>.bitmaps/ beside the module (e.g. corvane.bitmaps/1000.bmp).

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/base/files.h"
#include "host/modules/module_library.h"

namespace gaugehost {

namespace {
// The fuzz build keeps closed libraries mapped: libFuzzer's coverage counters live in the modules
// and must outlast an unload. A library opened again then keeps its state.
#if defined(GAUGEHOST_KEEP_LIBRARIES_MAPPED)
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

}  // namespace

// The bitmaps of the module at path are NAME.bitmaps/ beside it.
std::string library_bitmap_folder(const std::string& path) {
  return join_path(folder_of(path), stem_of(path) + ".bitmaps");
}

bool open_library(const std::string& path, Library& out, std::string& error) {
  // A module copied without its bitmaps would load and then draw nothing, and its icons, which a
  // click turns on and off, could not be watched: it is refused as it is.
  if (!is_folder(library_bitmap_folder(path))) {
    error = "cannot load " + path + ": its bitmaps are missing: a native module reads them from " +
            library_bitmap_folder(path) + "/ beside it, which the build writes with the module";
    return false;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    return false;
  }
  out.handle = handle;
  out.path = path;
  return true;
}

void* library_symbol(const Library& library, const char* name) {
  return dlsym(library.handle, name);
}

void close_library(Library& library) {
  if (library.handle != nullptr) dlclose(library.handle);
  library = Library{};
}

bool read_library_bitmap(const Library& library, uint32_t id, Bitmap& out, std::string& error) {
  char name[16];
  std::snprintf(name, sizeof name, "%04X.bmp", static_cast<unsigned>(id));
  const std::string folder = library_bitmap_folder(library.path);
  const std::string file_name = join_path(folder, name);
  std::vector<std::uint8_t> bytes;
  std::error_code unknown;
  if (!std::filesystem::exists(file_path(file_name), unknown) && !unknown) {
    error = "no bitmap resource " + std::to_string(id) + " in " + library.path + ": there is no " +
            file_name;
    return false;
  }
  if (!read_file(file_name, bytes, error)) return false;
  std::string reason;
  if (!parse_bmp_file(bytes, out, reason)) {
    error = "bitmap resource " + std::to_string(id) + " of " + library.path + " (" + file_name +
            ") is broken: " + reason;
    return false;
  }
  return true;
}

}  // namespace gaugehost
