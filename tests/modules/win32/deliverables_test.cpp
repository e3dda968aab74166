// The shipped .gau files as a simulator sees them: a 32-bit Windows DLL that exports exactly
// ImportTable and Linkage, as data, imports only system libraries, and carries its bitmaps as
// 8-bit resources under their numeric identifiers; and none of the C library's printf family,
// which a module's link map shows.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "host/modules/bitmap.h"
#include "host/modules/module_library.h"
#include "pe_image.h"
#include "support/module_path.h"

namespace {

struct ExpectedBitmap {
  std::uint32_t id;
  int width, height;
};

struct Deliverable {
  const char* file;
  std::vector<const char*> gauges;
  std::vector<ExpectedBitmap> bitmaps;
};

void PrintTo(const Deliverable& d, std::ostream* out) { *out << d.file; }

const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> list = {
      {"corvane.gau",
       {"us", "gr", "gb", "ru", "kt", "airspeed", "radar_alt", "gun_ammo", "cannon_ammo", "gforce",
        "mach", "cg_pct", "hp", "elevator"},
       {{0x1000, 508, 85},
        {0x1100, 508, 85},
        {0x1200, 508, 85},
        {0x1300, 508, 85},
        {0x1400, 508, 85},
        {0x2000, 10, 12},
        {0x2001, 10, 12},
        {0x2100, 10, 12},
        {0x2101, 10, 12},
        {0x2200, 9, 9},
        {0x2300, 44, 12}}},
      {"tessory.gau", {"tessory"}, {{0x1000, 60, 24}}},
      {"brindel.gau", {"brindel"}, {{0x1000, 390, 156}}},
  };
  return list;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

class Shipped : public ::testing::TestWithParam<Deliverable> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(read_pe_image(module_path(GetParam().file), image, error)) << error;
  }
  PeImage image;
};

TEST_P(Shipped, IsA32BitWindowsDll) {
  EXPECT_EQ(image.machine, 0x14C) << "i386";
  EXPECT_EQ(image.optional_magic, 0x10B) << "PE32";
  EXPECT_TRUE(image.characteristics & 0x2000) << "a DLL";
}

TEST_P(Shipped, ExportsExactlyTheTwoRecordsAsData) {
  std::set<std::string> names;
  for (const PeExport& e : image.exports) {
    names.insert(e.name);
    EXPECT_FALSE(e.in_executable_section) << e.name << " must be data, not code";
    EXPECT_TRUE(e.in_writable_section) << e.name << " is filled in by the host";
  }
  EXPECT_EQ(names, (std::set<std::string>{"ImportTable", "Linkage"}));
}

TEST_P(Shipped, ImportsOnlySystemLibraries) {
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "msvcrt.dll"};
  for (const std::string& library : image.imported_libraries) {
    EXPECT_TRUE(allowed.count(lower(library))) << "imports " << library;
  }
  bool wsprintf = false;
  for (const auto& [library, functions] : image.imported_functions) {
    if (lower(library) != "user32.dll") continue;
    wsprintf = std::find(functions.begin(), functions.end(), "wsprintfA") != functions.end();
  }
  EXPECT_TRUE(wsprintf) << "integer texts are written by USER32's wsprintfA";
}

// The C library's printf family is in no module, neither imported from a library (USER32's
// wsprintfA, the system's, stays) nor linked into it: the link's map names every member the link
// took from the toolchain's static libraries (MinGW-w64's printf is mingw_pformat.o with its
// mingw_*printf.o wrappers) and every symbol the module defines.
TEST_P(Shipped, CarriesNoPrintfOfTheCLibrary) {
  const auto printf_like = [](const std::string& name) {
    const std::string n = lower(name);
    return n.find("printf") != std::string::npos || n.find("pformat") != std::string::npos;
  };
  for (const auto& [library, functions] : image.imported_functions) {
    for (const std::string& function : functions) {
      if (lower(library) == "user32.dll" && function == "wsprintfA") continue;
      EXPECT_FALSE(printf_like(function)) << "imports " << function << " from " << library;
    }
  }
  const std::string file = GetParam().file;
  const std::string map_path = module_path("linked/" + file.substr(0, file.find('.')) + ".map");
  std::ifstream map(map_path);
  ASSERT_TRUE(map) << "no link map " << map_path;
  std::string line;
  std::size_t members = 0;
  while (std::getline(map, line)) {
    // "LIBRARY.a(MEMBER.o)": a member of a static library the link took.
    const std::size_t archive = line.find(".a(");
    if (archive != std::string::npos) {
      ++members;
      const std::string member = line.substr(archive + 3, line.find(')', archive) - archive - 3);
      EXPECT_FALSE(printf_like(member)) << file << " links " << member;
    }
    // "  0xADDRESS  NAME": a symbol the module defines; USER32's import of wsprintfA is one.
    std::istringstream words(line);
    std::string address, name, more;
    if (words >> address >> name && !(words >> more) && address.rfind("0x", 0) == 0 &&
        name != "_imp__wsprintfA") {
      EXPECT_FALSE(printf_like(name)) << file << " defines " << name;
    }
  }
  EXPECT_GT(members, 0u) << map_path << " names no library member: not a link map";
}

TEST_P(Shipped, CarriesItsBitmapsAsEightBitResources) {
  std::set<std::uint32_t> found;
  for (const PeBitmap& b : image.bitmaps) found.insert(b.id);
  std::set<std::uint32_t> expected;
  for (const ExpectedBitmap& wanted : GetParam().bitmaps) expected.insert(wanted.id);
  EXPECT_EQ(found, expected);
  for (const ExpectedBitmap& wanted : GetParam().bitmaps) {
    const auto at = std::find_if(image.bitmaps.begin(), image.bitmaps.end(),
                                 [&](const PeBitmap& b) { return b.id == wanted.id; });
    if (at == image.bitmaps.end()) continue;
    gaugehost::Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_dib(at->dib.data(), at->dib.size(), bitmap, error))
        << std::hex << wanted.id << ": " << error;
    EXPECT_EQ(bitmap.width, wanted.width) << std::hex << wanted.id;
    EXPECT_EQ(bitmap.height, wanted.height) << std::hex << wanted.id;
    EXPECT_EQ(bitmap.bits_per_pixel, 8) << std::hex << wanted.id;
    EXPECT_TRUE(bitmap.bottom_up) << std::hex << wanted.id;
  }
}

TEST_P(Shipped, LoadsAndListsItsGauges) {
  gaugehost::ModuleLibrary library;
  std::string error;
  ASSERT_TRUE(gaugehost::open_module_library(module_path(GetParam().file), library, error))
      << error;
  EXPECT_EQ(library.linkage->module_id, 0x13u);
  std::vector<std::string> names;
  for (GAUGEHDR* const* h = gauge_linkage_list(library.linkage); *h != nullptr; ++h) {
    names.push_back((*h)->gauge_name);
  }
  EXPECT_EQ(names, std::vector<std::string>(GetParam().gauges.begin(), GetParam().gauges.end()));
  gaugehost::close_module_library(library);
}

INSTANTIATE_TEST_SUITE_P(Modules, Shipped, ::testing::ValuesIn(deliverables()),
                         [](const ::testing::TestParamInfo<Deliverable>& param_info) {
                           std::string name = param_info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
