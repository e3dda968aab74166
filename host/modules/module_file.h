// A module file checked before the platform's loader sees it: a file the loader would map in
// part (one cut short by a failed copy) makes the native loader fault instead of failing, so the
// host reads the file's own account of its size first and refuses it with a reason.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gaugehost {

// What kind of library a file holds, as far as its headers say.
enum class LibraryFormat {
  kWindows32,  // a PE32 image for x86, as the Windows build loads
  kElf64,      // an ELF shared object of 64 bits, as the native build on x86-64 loads
  kOther,
};

// Checks that bytes, the start of a file of file_size bytes, are the headers of a library of
// this build whose every part lies within the file; false with a reason.
bool check_library_bytes(const std::vector<std::uint8_t>& bytes, std::uint64_t file_size,
                         LibraryFormat wanted, std::string& reason);

// The same for the file at path, reading as much of its start as its headers need.
bool check_module_file(const std::string& path, std::string& error);

}  // namespace gaugehost
