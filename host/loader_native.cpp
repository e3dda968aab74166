// Native build: modules are shared objects; their bitmaps are the .bmp files that the build
// writes into <module name>.bitmaps/ beside the module (e.g. corvane.bitmaps/1000.bmp).

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "loader.h"

namespace gaugehost {
namespace {
bool keep_mapped = false;
}  // namespace

// Affects later opens only, since the flag is read when a library is loaded.
void keep_closed_libraries_mapped(bool keep) { keep_mapped = keep; }

bool open_module_library(const std::string& path, ModuleLibrary& out, std::string& error) {
  // RTLD_NOW makes a missing function fail here rather than at its first call, and RTLD_LOCAL
  // keeps one module's symbols from serving another's lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keep_mapped ? RTLD_NODELETE : 0));
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* reason = dlerror();
    error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    return false;
  }
  auto* imports = static_cast<GAUGE_IMPORT_ENTRY*>(dlsym(handle, "ImportTable"));
  auto* linkage = static_cast<GAUGE_LINKAGE_HEAD*>(dlsym(handle, "Linkage"));
  if (imports == nullptr || linkage == nullptr) {
    dlclose(handle);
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
  if (library.handle != nullptr) dlclose(library.handle);
  // The reset drops the pointers into the library and makes a second close do nothing.
  library = ModuleLibrary{};
}

bool read_module_bitmap(const ModuleLibrary& library, uint32_t id, Bitmap& out,
                        std::string& error) {
  std::string folder = library.path;
  const std::size_t slash = folder.find_last_of('/');
  const std::size_t dot = folder.find_last_of('.');
  // A dot counts as an extension only after the last slash: "a.b/corvane" stays whole, while
  // "a.b/corvane.so" loses ".so".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) folder.resize(dot);
  char name[16];
  // The name is the id in upper-case hexadecimal, so 4096 gives "/1000.bmp". Even eight digits
  // need just 14 bytes with the ending zero.
  std::snprintf(name, sizeof name, "/%04X.bmp", static_cast<unsigned>(id));
  const std::string file_name = folder + ".bitmaps" + name;
  std::ifstream in(file_name, std::ios::binary);
  if (!in) {
    error = "no bitmap " + file_name;
    return false;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (!parse_bmp_file(bytes, out, error)) {
    error = file_name + ": " + error;
    return false;
  }
  return true;
}

}  // namespace gaugehost
