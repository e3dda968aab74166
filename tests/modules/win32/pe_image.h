// A reader of the parts of a PE image file that a shipped module is judged by: machine and
// format, exports, imported libraries, and bitmap resources. It reads the file's bytes only, so
// it sees the module as it ships, not as the loader has changed it.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PeExport {
  std::string name;
  bool in_executable_section;
  bool in_writable_section;
};

struct PeBitmap {
  std::uint32_t id;
  std::vector<std::uint8_t> dib;  // the resource's bytes: info header, palette, pixels
};

struct PeImage {
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
  std::uint16_t optional_magic = 0;
  std::vector<PeExport> exports;
  std::vector<std::string> imported_libraries;
  std::map<std::string, std::vector<std::string>> imported_functions;  // by library
  std::vector<PeBitmap> bitmaps;
  std::uint32_t code_bytes = 0;  // raw size of executable sections
  std::uint32_t data_bytes = 0;  // raw size of other sections but resources
  std::uint32_t resource_bytes = 0;
};

// Reads the file; false with a reason if it is not a PE image this reader understands.
bool read_pe_image(const std::string& path, PeImage& out, std::string& error);
