// The interface header beside <windows.h>: four builds of one use of it (C and C++, <windows.h>
// before and after) compile, and agree with each other and with the platform.

#include <gtest/gtest.h>

#include "modules/win32/header/header_use.h"

namespace {

TEST(InterfaceHeader, CAndCppWithWindowsHeaderInEitherOrderSeeOneLayout) {
  struct Build {
    const char* name;
    void (*use)(HeaderUse*);
    int windows_header_first;
  } builds[] = {
      {"C, <windows.h> first", header_use_c_windows_first, 1},
      {"C, <windows.h> after", header_use_c_windows_after, 0},
      {"C++, <windows.h> first", header_use_cpp_windows_first, 1},
      {"C++, <windows.h> after", header_use_cpp_windows_after, 0},
  };
  HeaderUse first{};
  builds[0].use(&first);
  for (const Build& build : builds) {
    HeaderUse seen{};
    build.use(&seen);
    // Each build read the interface header in its own order: the four are two orders, not one.
    EXPECT_EQ(seen.windows_header_first, build.windows_header_first) << build.name;
    for (int i = 0; i < HEADER_USE_SIZES; ++i) {
      EXPECT_EQ(seen.sizes[i], first.sizes[i]) << build.name << ", record " << i;
    }
    // The readout flags are the platform's own DrawText flags, and the platform's colour index
    // COLOR_HIGHLIGHT is untouched by the header.
    EXPECT_EQ(seen.readout_flags, 37u) << build.name;
    EXPECT_EQ(seen.platform_readout_flags, seen.readout_flags) << build.name;
    EXPECT_EQ(seen.platform_highlight_colour_index, 13) << build.name;
    EXPECT_EQ(seen.text_length_offset, 124u) << build.name;
    EXPECT_EQ(seen.end_of_list_cursor, -1) << build.name;
    EXPECT_EQ(seen.tick_token, 1u) << build.name;
  }
  EXPECT_EQ(first.sizes[7], 144u);  // ELEMENT_STRING
  EXPECT_EQ(first.sizes[9], 80u);   // ELEMENT_ICON
  EXPECT_EQ(first.sizes[11], 64u);  // GAUGEHDR
}

}  // namespace
