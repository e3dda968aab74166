// A copy of one of the build's modules in a folder of its own, with one of its bitmaps replaced or
// taken away: for the tests of what the host says of a bitmap it cannot use. In the Windows build
// the bitmap is an RT_BITMAP resource of the DLL, rewritten with UpdateResource; in the native
// build it is the .bmp file the build writes beside the module.

#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "support/module_path.h"

#if defined(_WIN32)
// A module's bitmap resources: identifier, language and bytes.
struct ModuleCopyBitmap {
  std::uintptr_t id;
  WORD language;
  std::vector<std::uint8_t> bytes;
};

inline BOOL CALLBACK add_bitmap_language(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                         LONG_PTR to) {
  HRSRC found = FindResourceExW(module, type, name, language);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
  if (data == nullptr) return FALSE;
  reinterpret_cast<std::vector<ModuleCopyBitmap>*>(to)->push_back(
      {reinterpret_cast<std::uintptr_t>(name), language,
       std::vector<std::uint8_t>(data, data + SizeofResource(module, found))});
  return TRUE;
}

inline BOOL CALLBACK add_bitmap(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR to) {
  return EnumResourceLanguagesW(module, type, name, add_bitmap_language, to);
}
#endif

// Copies module_file (e.g. "tessory.gau") into folder with bitmap id holding dib (a device-
// independent bitmap as a resource holds it), or with no bitmap id when dib is absent. Returns the
// copy's path, or "" with why in error.
inline std::string copy_module_with_bitmap(const std::string& module_file,
                                           const std::filesystem::path& folder, std::uint32_t id,
                                           const std::optional<std::vector<std::uint8_t>>& dib,
                                           std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failed;
  fs::create_directories(folder, failed);
  const fs::path copy = folder / module_file;
  fs::copy_file(module_path(module_file), copy, fs::copy_options::overwrite_existing, failed);
  if (failed) {
    error = "cannot copy " + module_file + ": " + failed.message();
    return "";
  }
#if defined(_WIN32)
  // Every bitmap is written again into a copy emptied of its resources, the one replaced or left
  // out (an update that is told to delete one resource leaves it in place under Wine).
  std::vector<ModuleCopyBitmap> bitmaps;
  if (HMODULE data = LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    EnumResourceNamesW(data, MAKEINTRESOURCEW(2) /* RT_BITMAP */, add_bitmap,
                       reinterpret_cast<LONG_PTR>(&bitmaps));
    FreeLibrary(data);
  }
  HANDLE update = BeginUpdateResourceW(copy.c_str(), TRUE);
  bool updated = update != nullptr && !bitmaps.empty();
  for (ModuleCopyBitmap& b : bitmaps) {
    if (b.id == id && !dib) continue;
    std::vector<std::uint8_t> bytes = b.id == id ? *dib : b.bytes;
    updated =
        updated && UpdateResourceW(update, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(b.id), b.language,
                                   bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  updated = update != nullptr && EndUpdateResourceW(update, !updated) && updated;
  if (!updated) {
    error = "cannot rewrite the bitmaps of " + copy.string() + ": error " +
            std::to_string(GetLastError());
    return "";
  }
#else
  const std::string bitmaps = module_file.substr(0, module_file.find('.')) + ".bitmaps";
  fs::copy(module_path(bitmaps), folder / bitmaps,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
  char name[16];
  std::snprintf(name, sizeof name, "%04X.bmp", static_cast<unsigned>(id));
  const fs::path bitmap = folder / bitmaps / name;
  if (failed || !fs::exists(bitmap)) {
    error = "cannot copy " + bitmaps + " with " + name;
    return "";
  }
  fs::remove(bitmap);
  if (dib) {
    // A .bmp file: its 14-byte file header, then the bitmap as a resource holds it.
    std::vector<std::uint8_t> file = {'B', 'M'};
    file.resize(14, 0);
    file.insert(file.end(), dib->begin(), dib->end());
    std::ofstream(bitmap, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
#endif
  return copy.string();
}
