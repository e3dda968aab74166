// Readout texts: formatting and the rule that makes every text fit its readout.
//
// A readout's text buffer, supplied by the host, holds the element's character count plus a
// terminator, and nothing is ever written past it. Texts are formatted by format_number, bounded
// by the buffer, straight into it; texts the fitting rule makes are composed in a scratch text
// and copied into the buffer with wsprintfA and "%s".
//
// format_number gives the C library's snprintf text of the format, byte for byte, with a decimal
// point '.' whatever the process locale, and calls no printf: it writes every digit itself. For
// every fraction below 2^63 exact integer arithmetic decides them: such a value is a 53-bit
// integer times a power of two, so ten to the decimals times it is a whole number and a binary
// fraction, whose remainder says exactly whether the last digit rounds up, down or is a tie (ties
// go to the even digit, as the C library's do). Larger magnitudes take the same steps in a big
// integer. NaN and the infinities are spelled as glibc spells them, "nan" and "inf" with the
// value's sign, in both builds. The fitting rule rounds its shorter texts the same exact way, but
// halves away from zero.
//
// A text that would not fit is made to fit by one rule:
//  1. a fractional text loses decimals, rounded anew from the value (halves away from zero),
//     down to no decimal point; a unit letter after the number stays;
//  2. if the whole number alone is too wide, the readout shows its width in '*' (a unit letter
//     stays): a plainly invalid reading rather than a wrong one;
//  3. a value that is not a number, or is infinite, shows the same '*' fill.

#pragma once

#include "gauge_api.h"

// A readout format such as "%5.1f", "%5d", "%4dF" or "%02.1f": one conversion, d or f, with an
// optional zero flag, a width of at most kMostWidth and, for f, a precision of at most
// kMostDecimals, then an optional unit text.
constexpr int32_t kMostWidth = 32;
constexpr int32_t kMostDecimals = 3;

// Small numbers in small fields: the data log keeps one of these per column.
struct TextFormat {
  const char* printf_format;  // the format as written
  const char* suffix;         // the unit text after the conversion, "" for none
  int8_t width;
  int8_t decimals;  // -1 for an integer conversion
  bool zero_pad;
  uint8_t suffix_length;

  constexpr bool integer() const { return decimals < 0; }
};

namespace text_format_detail {
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Not constexpr: reaching it stops the compile-time evaluation, so a bad format does not compile.
inline void bad_readout_format(const char* /*reason*/) {}
}  // namespace text_format_detail

// Reads a format; in a constant expression, a format outside the accepted forms does not
// compile. For tables of formats built in a constant expression; otherwise text_format.
constexpr TextFormat read_text_format(const char* format) {
  using text_format_detail::bad_readout_format;
  using text_format_detail::is_digit;
  TextFormat result{format, "", 0, -1, false, 0};
  const char* p = format;
  if (*p != '%') bad_readout_format("a readout format starts with %");
  ++p;
  if (*p == '0') {
    result.zero_pad = true;
    ++p;
  }
  int32_t width = 0;
  while (is_digit(*p) && width <= kMostWidth) width = width * 10 + (*p++ - '0');
  if (width > kMostWidth) bad_readout_format("a readout is at most kMostWidth wide");
  result.width = static_cast<int8_t>(width);
  if (*p == '.') {
    ++p;
    if (!is_digit(*p)) bad_readout_format("a precision needs digits");
    int32_t decimals = 0;
    while (is_digit(*p) && decimals <= kMostDecimals) decimals = decimals * 10 + (*p++ - '0');
    if (decimals > kMostDecimals) bad_readout_format("at most kMostDecimals decimals");
    result.decimals = static_cast<int8_t>(decimals);
    if (*p != 'f') bad_readout_format("a precision belongs to an f conversion");
  } else if (*p == 'f') {
    bad_readout_format("an f conversion states its precision");
  } else if (*p != 'd') {
    bad_readout_format("the conversion is d or f");
  }
  ++p;
  result.suffix = p;
  while (*p != '\0') {
    if (*p == '%') bad_readout_format("one conversion per readout format");
    if (result.suffix_length == kMostWidth) bad_readout_format("a unit text is at most kMostWidth");
    ++p;
    ++result.suffix_length;
  }
  return result;
}

// Reads a format at compile time; a format outside the accepted forms does not compile.
consteval TextFormat text_format(const char* format) { return read_text_format(format); }

// Writes the text of value in format into a buffer of count characters plus a terminator.
// Integer formats take the value truncated toward zero.
void write_text(char* buffer, uint32_t count, const TextFormat& format, FLOAT64 value);

// The same for a readout record of either form, into its own text buffer.
template <class StringElement>
inline void write_readout(StringElement* element, const TextFormat& format, FLOAT64 value) {
  write_text(element->string, element->look.max_string_length, format, value);
}

// Writes count characters of '*' (fewer, if a unit text of format stays) into the buffer.
void write_invalid_text(char* buffer, uint32_t count, const TextFormat& format);

// The number of characters that "%<width>d" gives for n.
uint32_t int_text_length(int32_t n, int32_t width);

// Writes the text of value in format, as snprintf(text, capacity, format.printf_format, value)
// does (an integer format takes to_int32(value); NaN is spelled with its sign, as glibc spells
// it) but with a decimal point '.' whatever the process locale. Returns the length of the whole
// text: capacity or more if it was cut.
int format_number(char* text, uint32_t capacity, const TextFormat& format, FLOAT64 value);

// The same for "%<width>.<decimals>f", or "%0<width>.<decimals>f" if zero_pad, without a unit; a
// negative width aligns the text left in -width, as "%-<width>.<decimals>f" does. Takes widths
// from -kMostWidth to kMostWidth and up to kMostFixedDecimals decimals; for others it writes an
// empty text and returns -1.
constexpr int32_t kMostFixedDecimals = 17;
int format_fixed(char* text, uint32_t capacity, int32_t width, int32_t decimals, bool zero_pad,
                 FLOAT64 value);

// Rewrites every decimal point of the process locale in text to '.', in place, for texts the C
// library formatted (the modules' own texts have '.' already). text is made of numbers formatted
// with %f, %e, %g or %d and separated by spaces, tabs or line ends. Returns by how many bytes the
// text became shorter (a decimal point of several bytes becomes one).
uint32_t normalise_decimal_point(char* text);
