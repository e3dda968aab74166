// Readout texts: formats, the fitting rule, and the float-to-integer conversion.

#include "frame/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "frame/convert.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct TextCase {
  TextFormat format;
  uint32_t count;
  double value;
  const char* expected;
};

// Writes into a buffer of count + 1 characters followed by guard bytes.
std::string written(const TextCase& c, bool* guard_intact) {
  char buffer[64];
  std::memset(buffer, 0x5A, sizeof buffer);
  write_text(buffer, c.count, c.format, c.value);
  *guard_intact = true;
  for (std::size_t i = c.count + 1; i < sizeof buffer; ++i) {
    if (buffer[i] != 0x5A) *guard_intact = false;
  }
  return std::string(buffer, strnlen(buffer, c.count + 1));
}

TEST(ReadoutText, FitsOrFollowsTheFormat) {
  const TextCase cases[] = {
      // Texts that fit are exactly what the format gives.
      {text_format("%5d"), 5, 239.99, "  239"},
      {text_format("%5d"), 5, -0.5, "    0"},
      {text_format("%5d"), 5, -9999.9, "-9999"},
      {text_format("%4dF"), 5, -40.7, " -40F"},
      {text_format("%4dC"), 5, 0.2, "   0C"},
      {text_format("%5.1f"), 5, 28.64788, " 28.6"},
      {text_format("%5.1f"), 5, 0.25, "  0.2"},  // exact half: to even, as the C library does
      {text_format("%5.2f"), 5, 3.0001, " 3.00"},
      {text_format("%5.3f"), 5, 0.35, "0.350"},
      {text_format("%4.1fF"), 5, 59.0, "59.0F"},
      {text_format("%8.2f"), 8, 0.0, "    0.00"},
      {text_format("%02.1f"), 4, 12.345, "12.3"},
      {text_format("%3d"), 3, 114.99, "114"},
      // Too long: decimals go first, rounded anew from the value, halves away from zero.
      {text_format("%5.1f"), 5, 1234.5, " 1235"},
      {text_format("%5.1f"), 5, 1234.46, " 1234"},  // not 1234.5 rounded again
      {text_format("%5.3f"), 5, 123.25, "123.3"},   // an exact half at one decimal
      {text_format("%5.3f"), 5, -12.25, "-12.3"},
      {text_format("%5.3f"), 5, 123.24999999999999, "123.2"},  // the double just below it
      {text_format("%4.1fF"), 5, 120.5, " 121F"},
      {text_format("%4.1fF"), 5, 121.5, " 122F"},
      {text_format("%5.3f"), 21, 1e19, "10000000000000000000"},  // a whole number: no halves
      {text_format("%5.3f"), 20, -1e19, "********************"},
      {text_format("%5.1f"), 5, -123.45, " -123"},
      {text_format("%5.2f"), 5, -10.0, "-10.0"},
      {text_format("%5.2f"), 5, 100.0, "100.0"},
      {text_format("%5.2f"), 5, 999.96, " 1000"},
      {text_format("%5.1f"), 5, 99999.5, "*****"},  // rounds to six digits
      {text_format("%4.1fF"), 5, -40.0, " -40F"},
      {text_format("%4.1fF"), 5, 212.0, " 212F"},
      {text_format("%4.1fC"), 5, -1000.0, "****C"},
      {text_format("%8.2f"), 8, 100000.0, "100000.0"},
      {text_format("%8.2f"), 8, 123456789.0, "********"},
      // The whole number too wide: the readout's width in '*', a unit letter kept.
      {text_format("%5d"), 5, 123456, "*****"},
      {text_format("%5d"), 5, -12345, "*****"},
      {text_format("%4dF"), 5, 12345, "****F"},
      {text_format("%3d"), 3, -100, "***"},
      {text_format("%5d"), 5, 1e300, "*****"},
      {text_format("%5.1f"), 5, -1e308, "*****"},
      // Not a number, or infinite.
      {text_format("%5d"), 5, kNan, "*****"},
      {text_format("%5.1f"), 5, kNan, "*****"},
      {text_format("%5.1f"), 5, -kInf, "*****"},
      {text_format("%4.1fF"), 5, kInf, "****F"},
      {text_format("%5.3f"), 5, std::numeric_limits<double>::denorm_min(), "0.000"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TextCase& c = cases[i];
    bool guard_intact = false;
    EXPECT_EQ(written(c, &guard_intact), c.expected)
        << "case " << i << ": " << c.format.printf_format << " of " << c.value;
    EXPECT_TRUE(guard_intact) << "case " << i;
  }
}

TEST(ReadoutText, FormatsAreReadAtCompileTime) {
  constexpr TextFormat f = text_format("%4.1fF");
  static_assert(f.width == 4 && f.decimals == 1 && !f.zero_pad && f.suffix_length == 1);
  constexpr TextFormat d = text_format("%5d");
  static_assert(d.integer() && d.width == 5 && d.suffix_length == 0);
  constexpr TextFormat z = text_format("%02.1f");
  static_assert(z.zero_pad && z.width == 2 && z.decimals == 1);
  EXPECT_STREQ(f.suffix, "F");
}

TEST(IntTextLength, CountsSignAndDigitsAgainstTheWidth) {
  EXPECT_EQ(int_text_length(0, 5), 5u);
  EXPECT_EQ(int_text_length(123456, 5), 6u);
  EXPECT_EQ(int_text_length(-12345, 5), 6u);
  EXPECT_EQ(int_text_length(-2147483647 - 1, 0), 11u);
  EXPECT_EQ(int_text_length(2147483647, 2), 10u);
}

TEST(ToInt32, TruncatesTowardZeroAndSaturates) {
  const struct {
    double value;
    int32_t expected;
  } cases[] = {
      {239.99, 239},
      {-0.5, 0},
      {-40.7, -40},
      {2147483646.9, 2147483646},
      {2147483647.5, 2147483647},
      {3e9, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-3e9, -2147483647 - 1},
      {kNan, 0},
      {kInf, 2147483647},
      {-kInf, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(to_int32(c.value), c.expected) << c.value;
}

}  // namespace
