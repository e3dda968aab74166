// Files the host reads from others, refused with a reason whatever they hold: bitmap resources
// (their sizes held against the bytes there are, in 64 bits, so that the 32-bit build cannot wrap
// round; one that is there but broken told apart from one that is missing), and module files cut
// short, which the platform's loader must never see.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "host/core/core.h"
#include "host/modules/bitmap.h"
#include "host/modules/module_file.h"
#include "host/modules/module_library.h"
#include "host/platform/platform.h"
#include "support/module_copy.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"

namespace {

// An 8-bit bitmap as a resource holds it: info header, palette, rows padded to 4 bytes.
std::vector<std::uint8_t> dib(int width, int height, std::uint32_t colours = 2) {
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
  std::vector<std::uint8_t> bytes(40 + 4 * colours + stride * rows, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width));
  put32(8, static_cast<std::uint32_t>(height));
  bytes[12] = 1;  // planes
  bytes[14] = 8;  // bits per pixel
  put32(32, colours);
  put32(40 + 4, 0x00FF0000);  // palette entry 1: red
  return bytes;
}

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(BitmapReader, RefusesEveryBitmapWhoseSizesDoNotFitItsBytes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* error;  // the start of the message
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "not a bitmap: 0 bytes"});
  cases.push_back({"a short header", std::vector<std::uint8_t>(39, 0), "not a bitmap: 39 bytes"});
  auto huge_header = dib(4, 4);
  put32(huge_header, 0, 0xFFFFFC00);  // wraps round to -1024 in a 32-bit sum
  cases.push_back({"a header size past the end", huge_header, "not a bitmap: its header claims"});
  auto small_header = dib(4, 4);
  put32(small_header, 0, 12);
  cases.push_back({"a header size below the info header", small_header, "not a bitmap"});
  auto big_palette = dib(4, 4);
  put32(big_palette, 32, 257);
  cases.push_back({"257 colours", big_palette, "palette larger than 256 entries"});
  auto short_palette = dib(4, 4, 256);
  short_palette.resize(40 + 4 * 100);
  cases.push_back({"a palette past the end", short_palette, "bitmap data shorter"});
  auto short_rows = dib(44, 12);
  short_rows.pop_back();
  cases.push_back({"one byte short of the rows", short_rows, "bitmap data shorter"});
  auto tall = dib(4, 4);
  put32(tall, 8, 4096);
  cases.push_back({"rows the bytes do not hold", tall, "bitmap data shorter"});
  cases.push_back({"no width", dib(0, 4), "bitmap size out of range"});
  auto negative_width = dib(4, 4);
  put32(negative_width, 4, 0xFFFFFFFC);
  cases.push_back({"a negative width", negative_width, "bitmap size out of range"});
  cases.push_back({"no height", dib(4, 0), "bitmap size out of range"});
  auto too_high = dib(4, 4);
  put32(too_high, 8, 0x80000000);
  cases.push_back({"the lowest height", too_high, "bitmap size out of range"});
  auto colour24 = dib(4, 4);
  colour24[14] = 24;
  cases.push_back({"24 bits", colour24, "only uncompressed 8-bit"});
  auto compressed = dib(4, 4);
  put32(compressed, 16, 1);
  cases.push_back({"run-length compressed", compressed, "only uncompressed 8-bit"});
  for (const Case& c : cases) {
    gaugehost::Bitmap bitmap;
    std::string error;
    EXPECT_FALSE(gaugehost::parse_dib(c.bytes.data(), c.bytes.size(), bitmap, error)) << c.what;
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.what << ": " << error;
  }

  for (const int height : {3, -3}) {
    const std::vector<std::uint8_t> good = dib(5, height);
    gaugehost::Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_dib(good.data(), good.size(), bitmap, error)) << error;
    EXPECT_EQ(bitmap.width, 5);
    EXPECT_EQ(bitmap.height, 3);
    EXPECT_EQ(bitmap.bottom_up, height > 0);
  }
}

// A module whose bitmap is there but refused by the reader: the host says it is broken and why,
// where it would say that a missing one is missing; the renderer (where there is one) says the
// same of the gauge it cannot draw.
TEST(BitmapReader, ABrokenModuleBitmapIsToldApartFromAMissingOne) {
  constexpr std::uint32_t kRoot = 0x1000;  // tessory's background
  auto colour24 = dib(4, 4);
  colour24[14] = 24;
  auto short_rows = dib(44, 12);
  short_rows.pop_back();
  const struct {
    const char* what;
    std::optional<std::vector<std::uint8_t>> bitmap;
    const char* error;  // a part of what the host says; "" for a bitmap it reads
  } cases[] = {
      {"taken away", std::nullopt, "no bitmap resource 4096 in "},
      {"24 bits a pixel", colour24, " is broken: only uncompressed 8-bit bitmaps are supported"},
      {"one byte short", short_rows, " is broken: bitmap data shorter than its header says"},
      {"a good one of 5 by 3", dib(5, 3), ""},
  };
  const std::filesystem::path scratch = module_path("broken_bitmaps");
  const gaugehost::SnapshotFunction snapshot = gaugehost::snapshot_function();
  int row = 0;
  for (const auto& c : cases) {
    std::string error;
    const std::string copy = copy_module_with_bitmap("tessory.gau", scratch / std::to_string(row++),
                                                     kRoot, c.bitmap, error);
    ASSERT_NE(copy, "") << c.what << ": " << error;
    gaugehost::HostDriver host;
    gaugehost::Module* module = host.load(copy, error);
    ASSERT_NE(module, nullptr) << c.what << ": " << error;
    gaugehost::Gauge* gauge = host.find({module->name, "tessory"});
    ASSERT_NE(gauge, nullptr) << c.what;
    host.install(*gauge);
    std::string why;
    const gaugehost::Bitmap* bitmap = host.bitmap(module, kRoot, &why);
    if (*c.error == '\0') {
      ASSERT_NE(bitmap, nullptr) << c.what << ": " << why;
      EXPECT_EQ(bitmap->width, 5) << c.what;
      EXPECT_EQ(bitmap->height, 3) << c.what;
      continue;
    }
    EXPECT_EQ(bitmap, nullptr) << c.what;
    EXPECT_NE(why.find(c.error), std::string::npos) << c.what << ": " << why;
    EXPECT_NE(why.find(copy), std::string::npos) << c.what << ": " << why;
    if (snapshot) {
      std::string drawing;
      EXPECT_FALSE(
          snapshot(host, *gauge, (scratch / "drawn.png").string(), gaugehost::DrawSize{}, drawing));
      EXPECT_EQ(drawing, "cannot draw gauge tessory: " + why) << c.what;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

// The smallest headers of a 32-bit Windows module of one section, the section at raw_at for
// raw_size bytes; and of a native shared object of one segment, with a section header table at
// sh_at (0 for none). Each is as long as its headers: the file's size is given apart.
std::vector<std::uint8_t> pe_headers(std::uint32_t raw_at, std::uint32_t raw_size) {
  std::vector<std::uint8_t> bytes(0x58 + 40, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put32(bytes, 0x3C, 0x40);
  put32(bytes, 0x40, 0x00004550);  // "PE\0\0"
  put32(bytes, 0x44, 0x0001014C);  // x86, one section
  put32(bytes, 0x58 + 16, raw_size);
  put32(bytes, 0x58 + 20, raw_at);
  return bytes;
}

void put64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t v) {
  put32(bytes, at, static_cast<std::uint32_t>(v));
  put32(bytes, at + 4, static_cast<std::uint32_t>(v >> 32));
}

std::vector<std::uint8_t> elf_headers(std::uint64_t segment_at, std::uint64_t segment_size,
                                      std::uint64_t sh_at) {
  std::vector<std::uint8_t> bytes(64 + 56, 0);
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1};
  std::memcpy(bytes.data(), ident, sizeof ident);
  bytes[18] = 62;        // x86-64
  put64(bytes, 32, 64);  // the program header table
  put64(bytes, 40, sh_at);
  bytes[54] = 56;  // its entries' size
  bytes[56] = 1;   // one program header
  bytes[58] = 64;  // a section header's size
  bytes[60] = 1;   // one section header
  put64(bytes, 64 + 8, segment_at);
  put64(bytes, 64 + 32, segment_size);
  return bytes;
}

// Every part a module's headers place must lie within the file: one that ends at its last byte is
// taken, one that ends a byte past it is refused with both numbers.
TEST(ModuleFiles, EveryPartTheHeadersPlaceLiesWithinTheFile) {
  using gaugehost::LibraryFormat;
  constexpr std::uint64_t kSize = 0x200;
  auto short_table = pe_headers(0x100, 0x100);
  short_table.pop_back();  // the section table's last byte lies past what was read
  auto short_program_table = elf_headers(0x100, 0x100, 0);
  short_program_table.pop_back();
  const std::string cut = "the file is cut short: its headers place data up to byte ";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    LibraryFormat format;
    std::string reason;  // "" for headers taken
  } cases[] = {
      {"a section to the last byte", pe_headers(0x100, 0x100), LibraryFormat::kWindows32, ""},
      {"a section a byte past", pe_headers(0x100, 0x101), LibraryFormat::kWindows32,
       cut + "513, but it has 512"},
      {"a section table a byte past", short_table, LibraryFormat::kWindows32,
       cut + "128, but it has 512"},
      {"a segment to the last byte", elf_headers(0x100, 0x100, 0), LibraryFormat::kElf64, ""},
      {"a segment a byte past", elf_headers(0x100, 0x101, 0), LibraryFormat::kElf64,
       cut + "513, but it has 512"},
      {"a segment starting past the end", elf_headers(0x201, 0, 0), LibraryFormat::kElf64,
       cut + "513, but it has 512"},
      {"a program header table a byte past", short_program_table, LibraryFormat::kElf64,
       cut + "120, but it has 512"},
      {"a section header table to the last byte", elf_headers(0x100, 0x100, 0x1C0),
       LibraryFormat::kElf64, ""},
      {"a section header table a byte past", elf_headers(0x100, 0x100, 0x1C1),
       LibraryFormat::kElf64, cut + "513, but it has 512"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(gaugehost::check_library_bytes(c.bytes, kSize, c.format, reason), c.reason.empty())
        << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

TEST(ModuleFiles, AModuleCutShortIsRefusedBeforeTheLoaderSeesIt) {
  const std::string whole = module_path("corvane.gau");
  std::ifstream in(whole, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100000u);
  const std::string cut = module_path("cut_short.gau");
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{2}, std::size_t{200}, std::size_t{50000}, bytes.size() - 1}) {
    {
      std::ofstream out(cut, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(length));
    }
    gaugehost::ModuleLibrary library;
    std::string error;
    EXPECT_FALSE(gaugehost::open_module_library(cut, library, error)) << length << " bytes";
    EXPECT_NE(error.find("cannot load " + cut + ": "), std::string::npos) << error;
  }
  std::remove(cut.c_str());

  const struct {
    std::string path;
    const char* reason;
  } others[] = {
      {module_path(""), "it is a folder, not a module"},
      {module_path("no_such_module.gau"), "cannot load"},
  };
  for (const auto& c : others) {
    gaugehost::ModuleLibrary library;
    std::string error;
    EXPECT_FALSE(gaugehost::open_module_library(c.path, library, error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  gaugehost::ModuleLibrary library;
  std::string error;
  ASSERT_TRUE(gaugehost::open_module_library(whole, library, error)) << error;
  gaugehost::close_module_library(library);
}

#if !defined(_WIN32)
// A native module reads its bitmaps from NAME.bitmaps/ beside it: one copied without them is
// refused with that reason, before it would draw nothing and its play icon could not be watched.
TEST(ModuleFiles, ANativeModuleWithoutItsBitmapsIsRefused) {
  const ScratchDir scratch("lone-module");
  const std::string lone = (scratch.path() / "corvane.gau").string();
  std::filesystem::copy_file(module_path("corvane.gau"), lone);
  for (const bool with_bitmaps : {false, true}) {
    if (with_bitmaps) {
      std::filesystem::copy(module_path("corvane.bitmaps"), scratch.path() / "corvane.bitmaps");
    }
    gaugehost::HostDriver host;
    std::string error;
    gaugehost::Module* module = host.load(lone, error);
    if (with_bitmaps) {
      EXPECT_NE(module, nullptr) << error;
    } else {
      EXPECT_EQ(module, nullptr);
      EXPECT_EQ(error, "cannot load " + lone +
                           ": its bitmaps are missing: a native module reads "
                           "them from " +
                           (scratch.path() / "corvane.bitmaps").string() +
                           "/ beside it, which the build writes with the module");
    }
  }
}
#endif

}  // namespace
