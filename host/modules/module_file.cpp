/*
 * Decides from a file's headers whether the platform's loader should get to see it. The path-based
 * check reads the size and the first 64 KiB, then passes both on. The format is told from the
 * magic bytes and must be the wanted one before the PE or ELF check walks its tables. Tables
 * walked here must lie within the bytes read, while the data they point to is compared only with
 * the file's full size. A refusal leaves its reason in a string, which the path-based check
 * prefixes with the path.
 */
#include "module_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/base/files.h"

namespace gaugehost {

namespace {

// Little-endian fields of a header, read only where they lie within the bytes.
struct Reader {
  // Borrowed, so the vector must outlive the reader. It may hold just the start of the file.
  const std::vector<std::uint8_t>& bytes;

  // Subtracting after the first comparison keeps at + n from wrapping. With 100 bytes, (96, 4)
  // passes and (97, 4) fails, as 4 > 3.
  bool has(std::uint64_t at, std::uint64_t n) const {
    return at <= bytes.size() && n <= bytes.size() - at;
  }
  // Starts at the highest byte, so 4C 01 gives 0x014C. It checks no bounds: callers ask has()
  // first, and n is at most 8.
  std::uint64_t u(std::uint64_t at, int n) const {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes[at + static_cast<std::uint64_t>(i)];
    return v;
  }
};

std::string cut_short(std::uint64_t needed, std::uint64_t size) {
  return "the file is cut short: its headers place data up to byte " + std::to_string(needed) +
         ", but it has " + std::to_string(size);
}

// MZ alone counts as kWindows32 here; check_pe tests the machine type later.
LibraryFormat format_of(const Reader& r) {
  if (r.has(0, 4) && r.bytes[0] == 0x7F && r.bytes[1] == 'E' && r.bytes[2] == 'L' &&
      r.bytes[3] == 'F') {
    return r.has(4, 1) && r.bytes[4] == 2 ? LibraryFormat::kElf64 : LibraryFormat::kOther;
  }
  if (r.has(0, 2) && r.bytes[0] == 'M' && r.bytes[1] == 'Z') return LibraryFormat::kWindows32;
  return LibraryFormat::kOther;
}

const char* name_of(LibraryFormat format, bool many) {
  switch (format) {
    case LibraryFormat::kWindows32:
      return many ? "32-bit Windows modules" : "a 32-bit Windows module";
    case LibraryFormat::kElf64:
      return many ? "native shared objects" : "a native shared object";
    case LibraryFormat::kOther:
      break;
  }
  return "not a library";
}

bool check_pe(const Reader& r, std::uint64_t size, std::string& reason) {
  // The four bytes at 0x3C hold the PE header's offset, hence 0x40 bytes at least.
  if (!r.has(0x3C, 4)) return reason = cut_short(0x40, size), false;
  const std::uint64_t pe = r.u(0x3C, 4);
  if (!r.has(pe, 24)) return reason = cut_short(pe + 24, size), false;
  if (r.u(pe, 4) != 0x00004550)
    return reason = "it has no PE header where its DOS header says", false;
  if (r.u(pe + 4, 2) != 0x014C)
    return reason = "it is a Windows module, but not one for 32-bit x86", false;
  const std::uint64_t sections = r.u(pe + 6, 2);
  const std::uint64_t optional = r.u(pe + 20, 2);
  // Section headers follow the 24 bytes of signature and file header and the optional header. With
  // pe = 128 and optional = 224 the table starts at 376, and three sections of 40 bytes end at
  // 496.
  const std::uint64_t table = pe + 24 + optional;
  if (!r.has(table, sections * 40)) return reason = cut_short(table + sections * 40, size), false;
  for (std::uint64_t s = 0; s < sections; ++s) {
    const std::uint64_t at = table + 40 * s;
    const std::uint64_t raw_size = r.u(at + 16, 4);
    const std::uint64_t raw_at = r.u(at + 20, 4);
    // A section without raw data takes nothing from the file, so its offset is ignored. Both
    // fields are 32 bits wide, so their 64-bit sum cannot wrap.
    if (raw_size > 0 && raw_at + raw_size > size)
      return reason = cut_short(raw_at + raw_size, size), false;
  }
  return true;
}

bool check_elf64(const Reader& r, std::uint64_t size, std::string& reason) {
  if (!r.has(0, 64)) return reason = cut_short(64, size), false;
  // Must precede the wider fields, which Reader takes as little-endian.
  if (r.bytes[5] != 1) return reason = "it is a big-endian shared object", false;
  if (r.u(18, 2) != 62) return reason = "it is a shared object, but not one for x86-64", false;
  const std::uint64_t ph_at = r.u(32, 8);
  const std::uint64_t sh_at = r.u(40, 8);
  const std::uint64_t ph_size = r.u(54, 2);
  const std::uint64_t ph_count = r.u(56, 2);
  const std::uint64_t sh_size = r.u(58, 2);
  const std::uint64_t sh_count = r.u(60, 2);
  // The loop below reads up to byte 40 of each entry without asking has() again; this test covers
  // the whole table. Nine entries of 56 bytes at 64 end at 568.
  if (ph_size < 56 || !r.has(ph_at, ph_size * ph_count)) {
    return reason = cut_short(ph_at + ph_size * ph_count, size), false;
  }
  // Section headers usually sit at the end of the file, beyond the bytes read, so they are
  // compared with its size and not read. Offset 0 means there is no such table.
  if (sh_at != 0 && sh_at + sh_size * sh_count > size) {
    return reason = cut_short(sh_at + sh_size * sh_count, size), false;
  }
  for (std::uint64_t p = 0; p < ph_count; ++p) {
    const std::uint64_t at = ph_at + ph_size * p;
    const std::uint64_t file_at = r.u(at + 8, 8);
    const std::uint64_t file_size = r.u(at + 32, 8);
    // These are 64-bit fields, so the test subtracts instead of adding. In a file of 10000 bytes,
    // a segment at 8192 has 1808 left, and one of 2000 is refused.
    if (file_at > size || file_size > size - file_at) {
      return reason = cut_short(file_at + file_size, size), false;
    }
  }
  return true;
}

}  // namespace

bool check_library_bytes(const std::vector<std::uint8_t>& bytes, std::uint64_t file_size,
                         LibraryFormat wanted, std::string& reason) {
  const Reader r{bytes};
  const LibraryFormat format = format_of(r);
  if (format != wanted) {
    reason = std::string("it is ") + name_of(format, false) +
             ", and this build of gaugehost loads " + name_of(wanted, true);
    return false;
  }
  return format == LibraryFormat::kWindows32 ? check_pe(r, file_size, reason)
                                             : check_elf64(r, file_size, reason);
}

bool check_module_file(const std::string& path, std::string& error) {
#if defined(_WIN32)
  constexpr LibraryFormat kWanted = LibraryFormat::kWindows32;
#else
  constexpr LibraryFormat kWanted = LibraryFormat::kElf64;
#endif
  // Asked first because on POSIX systems a folder can be opened for reading and fails only when
  // read.
  if (is_folder(path)) {
    error = "cannot load " + path + ": it is a folder, not a module";
    return false;
  }
  std::FILE* file = open_file(path, "rb");
  if (file == nullptr) {
    error = "cannot load " + path + ": " + system_reason();
    return false;
  }
  std::error_code failed;
  // With an error code the call does not throw, so the file is still closed below before the
  // failure is reported.
  const std::uint64_t size = std::filesystem::file_size(file_path(path), failed);
  // The headers of both formats, with their section or program header tables, lie in the first
  // few kilobytes; 64 KiB holds them for any module of this kind.
  std::vector<std::uint8_t> bytes(64 * 1024);
  // Shrunk to what was read, so that has() does not accept the buffer's zero filling. An empty
  // file ends up as "not a library".
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  std::string reason;
  if (failed || !check_library_bytes(bytes, size, kWanted, reason)) {
    error = "cannot load " + path + ": " + (failed ? failed.message() : reason);
    return false;
  }
  return true;
}

}  // namespace gaugehost
