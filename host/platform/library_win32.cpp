// Windows build: modules are DLLs loaded with LoadLibraryW, by their UTF-16 names; their bitmaps
// are RT_BITMAP resources under numeric identifiers.

#include <windows.h>

#include "host/base/files.h"
#include "host/modules/module_library.h"
#include "platform.h"

namespace gaugehost {

// The bitmaps are resources in the module itself: nothing beside it is read.
std::string library_bitmap_folder(const std::string&) { return std::string(); }

// LoadLibraryW counts references: opening a module that is already loaded returns the same handle,
// so each successful open needs its own close_library. On failure out is left as it was and only
// error is set.
bool open_library(const std::string& path, Library& out, std::string& error) {
  HMODULE handle = LoadLibraryW(file_path(path).c_str());
  if (handle == nullptr) {
    error = "cannot load " + path + ": " + last_system_error();
    return false;
  }
  out.handle = handle;
  out.path = path;
  return true;
}

// The name must match the export exactly, case included; nullptr means the module exports no such
// symbol.
void* library_symbol(const Library& library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

void close_library(Library& library) {
  if (library.handle != nullptr) FreeLibrary(static_cast<HMODULE>(library.handle));
  // Clearing the handle makes a second close of the same Library do nothing, but a copy of it
  // would still hold the old handle.
  library = Library{};
}

bool read_library_bitmap(const Library& library, uint32_t id, Bitmap& out, std::string& error) {
  auto module = static_cast<HMODULE>(library.handle);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  if (resource == nullptr) {
    error = "no bitmap resource " + std::to_string(id) + " in " + library.path;
    return false;
  }
  // LoadResource and LockResource only give a pointer into the loaded module, so nothing is freed
  // here, and the bytes last only as long as the module stays loaded.
  HGLOBAL loaded = LoadResource(module, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, resource);
  if (data == nullptr) {
    error = "cannot read bitmap resource " + std::to_string(id) + " of " + library.path + ": " +
            last_system_error();
    return false;
  }
  std::string reason;
  // An RT_BITMAP resource starts at the bitmap's info header, without the file header a .bmp file
  // has, hence parse_dib and not parse_bmp_file.
  if (!parse_dib(static_cast<const std::uint8_t*>(data), size, out, reason)) {
    error =
        "bitmap resource " + std::to_string(id) + " of " + library.path + " is broken: " + reason;
    return false;
  }
  return true;
}

}  // namespace gaugehost
