// The numbers of the readouts and the data log, against the C library's snprintf of the same
// format: byte for byte, including where format_number writes the digits itself. These run in
// both builds, so each build's own C library is the reference (glibc natively, MinGW-w64's C99
// printf in the Windows build).

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/convert.h"
#include "frame/text.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The formats of the catalogues, the clock, the engines and the data log, and a few around them:
// no width, zero padding of negative numbers, every precision a readout may have, and a zero fill
// wide enough to reach past whole parts above 2^32.
constexpr TextFormat kFormats[] = {
    text_format("%5d"),     text_format("%4dF"),   text_format("%4dC"),   text_format("%02d"),
    text_format("%3d"),     text_format("%d"),     text_format("%012d"),  text_format("%5.1f"),
    text_format("%5.2f"),   text_format("%5.3f"),  text_format("%4.1fF"), text_format("%4.1fC"),
    text_format("%8.2f"),   text_format("%4.2f"),  text_format("%02.1f"), text_format("%6.2f"),
    text_format("%.0f"),    text_format("%07.3f"), text_format("%.3f"),   text_format("%32.1f"),
    text_format("%024.1f"),
};

constexpr uint32_t kMostCapacity = 400;  // more than any text here of the largest double

// The one place where the builds' C libraries differ: MinGW-w64's printf writes a NaN whose sign
// is set as "nan", glibc as "-nan". The modules write "-nan" in both builds, so the Windows
// build's reference for such a value is its C library's text of -inf with "inf" made "nan".
bool negative_nan_differs(double value) {
#if defined(_WIN32)
  return std::isnan(value) && std::signbit(value);
#else
  (void)value;
  return false;
#endif
}
double printed_as(double value) { return negative_nan_differs(value) ? -kInf : value; }
void spell_as_printed(double value, char* text) {
  if (!negative_nan_differs(value)) return;
  if (char* inf = std::strstr(text, "inf")) std::memcpy(inf, "nan", 3);
}

// The C library's text; integer formats take the value as the readouts do.
std::string reference(const TextFormat& f, double value, uint32_t capacity, int* length) {
  char text[kMostCapacity + 1];
  *length = f.integer() ? std::snprintf(text, capacity, f.printf_format, to_int32(value))
                        : std::snprintf(text, capacity, f.printf_format, printed_as(value));
  if (capacity == 0) return std::string();
  if (!f.integer()) spell_as_printed(value, text);
  return std::string(text);
}

// format_number's text, with a guard byte after the capacity that must stay as it was.
std::string ours(const TextFormat& f, double value, uint32_t capacity, int* length) {
  char text[kMostCapacity + 1];
  text[capacity] = '\x5A';
  *length = format_number(text, capacity, f, value);
  EXPECT_EQ(text[capacity], '\x5A') << "wrote past " << capacity << " bytes";
  return capacity == 0 ? std::string() : std::string(text);
}

std::string describe(const TextFormat& f, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s of %.17g (%a)", f.printf_format, value, value);
  return text;
}

// Whether every format gives the C library's text of value; reports the first that does not.
bool same_as_c_library(double value, uint32_t capacity = kMostCapacity) {
  for (const TextFormat& f : kFormats) {
    int expected_length = 0;
    int length = 0;
    const std::string expected = reference(f, value, capacity, &expected_length);
    const std::string got = ours(f, value, capacity, &length);
    if (got != expected || length != expected_length) {
      ADD_FAILURE() << describe(f, value) << " into " << capacity << " bytes: \"" << got << "\" ("
                    << length << "), the C library \"" << expected << "\" (" << expected_length
                    << ")";
      return false;
    }
  }
  return true;
}

// The value and its two neighbours, of both signs.
void add_with_neighbours(std::vector<double>& values, double v) {
  for (double s : {v, -v}) {
    values.push_back(s);
    values.push_back(std::nextafter(s, kInf));
    values.push_back(std::nextafter(s, -kInf));
  }
}

std::vector<double> hard_cases() {
  std::vector<double> values;
  // Every exact tie at each precision d (an odd multiple of 2^-(d+1): ten to the d times it is
  // a whole number and a half), with whole parts from 0 to 1100 and around 2^32 and 2^52.
  for (int d = 0; d <= 3; ++d) {
    const double step = std::ldexp(1.0, -(d + 1));
    for (double whole :
         {0.0, 1.0, 2.0, 9.0, 99.0, 999.0, 4294967295.0, 4294967296.0, 4503599627370495.0}) {
      for (int k = 1; k < (2 << d); k += 2) add_with_neighbours(values, whole + k * step);
    }
    for (int whole = 0; whole <= 1100; ++whole) {
      for (int k = 1; k < (2 << d); k += 2) values.push_back(whole + k * step);
    }
  }
  // Powers of ten, with the decimal ties beside them that are not exact (0.05, 0.0015, ...).
  for (int e = -12; e <= 25; ++e) {
    const double power = std::pow(10.0, e);
    add_with_neighbours(values, power);
    add_with_neighbours(values, power * 0.5);
    add_with_neighbours(values, power * 1.5);
    add_with_neighbours(values, power * 9.5);
  }
  // The edges of each width: the values that round up to the next power of ten at each
  // precision (999.95 at one decimal), where a text grows by a digit.
  for (int d = 0; d <= 3; ++d) {
    for (int e = 1; e <= 9; ++e)
      add_with_neighbours(values, std::pow(10.0, e) - 0.5 / std::pow(10.0, d));
  }
  // The 32-bit edges, where integer formats saturate.
  for (double v : {2147483647.0, 2147483648.0, 2147483647.5, 2147483646.5, 2147483649.0}) {
    add_with_neighbours(values, v);
  }
  // The edges of the fast path: 2^63 (a 64-bit whole part), 2^-11 (below which every value
  // rounds to zero), 2^52 and 2^53 (no binary fraction left).
  for (int e : {63, 64, 62, 53, 52, 32, -11, -12, -10, -1}) {
    add_with_neighbours(values, std::ldexp(1.0, e));
  }
  add_with_neighbours(values, 9223372036854774784.0);  // the largest double below 2^63
  add_with_neighbours(values, 18446744073709549568.0);
  // The largest and the smallest doubles, normal and denormal, and zero.
  const double largest = std::numeric_limits<double>::max();
  for (double v : {largest, std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::denorm_min(), 0.0}) {
    add_with_neighbours(values, v);
  }
  for (double v : {kInf, -kInf, kNan, -kNan}) values.push_back(v);
  return values;
}

// The writer of each format (frame/text.h), as the modules inline it, and the counts it is asked
// for: a readout's (the width and the unit text), those around it, and room for any text.
using Writer = void (*)(char*, uint32_t, FLOAT64);
template <std::size_t... I>
constexpr std::array<Writer, sizeof...(I)> writers_of(std::index_sequence<I...>) {
  return {&write_text<text_form(kFormats[I])>...};
}
constexpr auto kWriters = writers_of(std::make_index_sequence<std::size(kFormats)>());

// Whether the writer of every format writes write_text's text of value, at every count from 1 to
// a little past the format's width and unit text, and with room for any text, where that is the
// C library's text for a finite value too; reports the first that does not.
bool writers_write_the_same(double value) {
  for (std::size_t f = 0; f < std::size(kFormats); ++f) {
    const TextFormat& format = kFormats[f];
    const uint32_t readout = static_cast<uint32_t>(format.width) + format.suffix_length;
    for (uint32_t count = 1; count <= kMostCapacity - 1; ++count) {
      if (count > readout + 2) count = kMostCapacity - 1;
      char expected[kMostCapacity + 1];
      char got[kMostCapacity + 1];
      std::memset(got, 0x5A, sizeof got);
      write_text(expected, count, format, value);
      kWriters[f](got, count, value);
      const bool guard_intact = got[count + 1] == 0x5A || count == kMostCapacity - 1;
      bool same = guard_intact && std::strcmp(got, expected) == 0;
      if (same && count == kMostCapacity - 1 && std::isfinite(value)) {
        int length = 0;
        same = std::string(got) == reference(format, value, kMostCapacity, &length);
      }
      if (!same) {
        ADD_FAILURE() << "the writer of " << describe(format, value) << " for " << count
                      << " characters: \"" << std::string(got, strnlen(got, count + 1))
                      << "\", write_text \"" << expected << "\""
                      << (guard_intact ? "" : ", written past the buffer");
        return false;
      }
    }
  }
  return true;
}

TEST(NumberText, HardCasesAreTheCLibrarysTexts) {
  for (double v : hard_cases()) {
    if (!same_as_c_library(v)) return;
  }
}

TEST(NumberText, EveryWriterOfOneFormatWritesWriteTextsText) {
  for (double v : hard_cases()) {
    if (!writers_write_the_same(v)) return;
  }
}

TEST(NumberText, ACutTextIsCutAsTheCLibraryCutsIt) {
  for (double v : {-1234.5678, 0.25, -0.0004, 2147483648.0, -2147483648.0, 1e300}) {
    for (uint32_t capacity = 0; capacity <= 12; ++capacity) {
      if (!same_as_c_library(v, capacity)) return;
    }
  }
}

TEST(NumberText, FixedTextsOfEveryWidthAndPrecision) {
  for (double v : hard_cases()) {
    for (int width = -6; width <= 9; width += 3) {  // a negative width pads on the right
      for (int decimals = 0; decimals <= 4; ++decimals) {
        for (bool zero_pad : {false, true}) {
          char expected[kMostCapacity];
          char got[kMostCapacity];
          const int expected_length =
              std::snprintf(expected, sizeof expected, zero_pad ? "%0*.*f" : "%*.*f", width,
                            decimals, printed_as(v));
          spell_as_printed(v, expected);
          const int length = format_fixed(got, sizeof got, width, decimals, zero_pad, v);
          if (std::strcmp(got, expected) != 0 || length != expected_length) {
            ADD_FAILURE() << "width " << width << ", " << decimals << " decimals"
                          << (zero_pad ? ", zero padded" : "") << ", of "
                          << describe(kFormats[0], v) << ": \"" << got << "\", the C library \""
                          << expected << "\"";
            return;
          }
        }
      }
    }
  }
}

// Random values for a few seconds: any bit pattern; magnitudes spread evenly over the ranges the
// gauges show; and sums of few binary places, where the ties and their neighbours lie.
TEST(NumberText, RandomValuesAreTheCLibrarysTexts) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> exponent(-14, 64);
  std::uniform_int_distribution<int> places(0, 8);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  long checked = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 1000; ++i) {
      const uint64_t bits = random();
      double any;
      std::memcpy(&any, &bits, sizeof any);
      const double spread =
          std::ldexp(static_cast<double>(bits >> 11) / 9007199254740992.0, exponent(random));
      const double binary =
          std::ldexp(static_cast<double>(static_cast<int64_t>(bits) >> 34), -places(random));
      for (double v : {any, spread, binary, std::nextafter(binary, kInf)}) {
        if (!same_as_c_library(v) || !writers_write_the_same(v)) return;
      }
      checked += 4;
    }
  }
  std::printf("%ld random values, each in %zu formats\n", checked, std::size(kFormats));
}

}  // namespace
