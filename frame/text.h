// Readout texts: formatting and the rule that makes every text fit its readout.
//
// A readout's text buffer, supplied by the host, holds the element's character count plus a
// terminator, and nothing is ever written past it. Texts are written straight into it: a
// readout's usual text by the writer of its format (below), any other by format_number, bounded
// by the buffer; the '*' fill of the fitting rule is composed in a scratch text and copied into
// the buffer with wsprintfA and "%s".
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

#include <cmath>
#include <cstring>

#include "gauge_api.h"

// A readout format such as "%5.1f", "%5d", "%4dF" or "%02.1f": one conversion, d or f, with an
// optional zero flag, a width of at most kMostWidth and, for f, a precision of at most
// kMostDecimals, then an optional unit text.
constexpr int32_t kMostWidth = 32;
constexpr int32_t kMostDecimals = 3;

// The longest format read: "%0", a width and a point, the decimals, the conversion, a unit text.
constexpr int32_t kMostFormatLength = 2 + 2 + 1 + 1 + 1 + kMostWidth;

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

// ---- Writers of one format ---------------------------------------------------------------------
//
// A readout's format is known when its module is compiled, so each format has a writer of its
// own, inlined where the readout writes its text, with the width, the decimals and the unit text
// as constants. It writes the usual text in place: that of a finite value whose number takes the
// format's width exactly, its unit text after it, in a buffer with room for both; and, in a
// buffer of just that room, the fitting rule's usual text, a fraction with fewer decimals that
// takes the width. Any other text it leaves to write_text, and each is write_text's text (the
// tests hold every writer to it).

// A format as a value without pointers, so that it can be a template argument: its text, where
// its unit text starts in it, and what TextFormat says of it.
struct TextForm {
  char text[kMostFormatLength + 1];
  uint8_t suffix_at;
  int8_t width;
  int8_t decimals;
  bool zero_pad;
  uint8_t suffix_length;
};

consteval TextForm text_form(const TextFormat& format) {
  TextForm form{{}, 0, format.width, format.decimals, format.zero_pad, format.suffix_length};
  int32_t n = 0;
  for (const char* p = format.printf_format; *p != '\0'; ++p) {
    if (p == format.suffix) form.suffix_at = static_cast<uint8_t>(n);
    form.text[n++] = *p;
  }
  if (format.suffix_length == 0) form.suffix_at = static_cast<uint8_t>(n);
  return form;
}

// The TextFormat of a form, for write_text.
template <TextForm Form>
inline constexpr TextFormat kFormatOf = {Form.text,     Form.text + Form.suffix_at,
                                         Form.width,    Form.decimals,
                                         Form.zero_pad, Form.suffix_length};

namespace text_detail {

constexpr uint64_t power_of_ten(int32_t n) {
  uint64_t power = 1;
  while (n-- > 0) power *= 10;
  return power;
}

// The two digits of every number below 100, "00" to "99": one table in frame/text.cpp for the
// writers of every format.
struct DigitPairs {
  char text[200] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
extern const DigitPairs kDigitPairs;

// The magnitude a of a value in units of 1 / scale (scale a power of ten up to 1000), rounded to
// a whole number, for a below 2^31 / scale; false where it cannot tell how. Double arithmetic
// gives it: the whole part and the fraction of a are exact, and the fraction times the scale errs
// by less than 2^-43, so its rounding is right, whichever way ties go, unless it lies within
// 2^-40 of a half. There (the exact halves among them) it gives up, and leaves the text to
// write_text's exact integer arithmetic.
[[gnu::always_inline]] inline bool rounded_units(FLOAT64 a, int32_t scale, uint32_t* units) {
  const int32_t whole = static_cast<int32_t>(a);
  const FLOAT64 scaled = (a - whole) * scale;
  const int32_t part = static_cast<int32_t>(scaled);
  const FLOAT64 rest = scaled - part;
  if (std::fabs(rest - 0.5) <= 0x1p-40) return false;
  *units = static_cast<uint32_t>(whole * scale + part + (rest > 0.5 ? 1 : 0));
  return true;
}

// The fitting rule's usual text, for a buffer whose count is width and the unit text: the value
// with the most decimals, from `decimals` down, whose number takes the width at most (filled to
// it). False, having written nothing, where no precision fits or rounded_units cannot tell.
bool write_fewer_decimals(char* buffer, FLOAT64 value, int32_t decimals, int32_t width,
                          bool zero_pad, const char* suffix, uint32_t suffix_length);

// Writes the last Count digits of n just before end, and takes them off n; returns where they
// start.
template <int32_t Count>
[[gnu::always_inline]] inline char* put_last_digits(char* end, uint32_t& n) {
  if constexpr (Count >= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs.text[2 * (n % 100)], 2);
    n /= 100;
    return put_last_digits<Count - 2>(end, n);
  } else if constexpr (Count == 1) {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return end;
}

// Writes the text of value in Form when its number takes the format's width exactly and the
// buffer has room for it and the unit text; false, having written nothing, otherwise.
template <TextForm Form>
[[gnu::always_inline]] inline bool write_in_width(char* buffer, uint32_t count, FLOAT64 value) {
  constexpr int32_t kWidth = Form.width;
  constexpr int32_t kDecimals = Form.decimals < 0 ? 0 : Form.decimals;
  constexpr uint32_t kSuffix = Form.suffix_length;
  // Widths up to nine keep every number in 32 bits; a fraction needs room for "0." and its
  // decimals.
  if constexpr (kWidth < 1 || kWidth > 9 || (Form.decimals >= 0 && kWidth < kDecimals + 2)) {
    return false;
  } else {
    if (count < kWidth + kSuffix) return false;
    bool negative;
    uint32_t n = 0;
    if constexpr (Form.decimals < 0) {
      // Whole numbers of up to kWidth digits, or of a sign and kWidth - 1 digits; NaN fails.
      constexpr FLOAT64 kAbove = static_cast<FLOAT64>(power_of_ten(kWidth));
      constexpr FLOAT64 kBelow = -static_cast<FLOAT64>(power_of_ten(kWidth - 1));
      if (!(value < kAbove && value > kBelow)) return false;
      const int32_t whole = static_cast<int32_t>(value);  // toward zero, as to_int32
      negative = whole < 0;
      n = static_cast<uint32_t>(negative ? -whole : whole);
    } else {
      // The digits left after the point, and after the sign too, of which one stands before the
      // point: the units must stay below ten to that many, and the magnitude below that many
      // units (rounding may still carry it to the limit).
      constexpr uint32_t kPositiveLimit = static_cast<uint32_t>(power_of_ten(kWidth - 1));
      constexpr uint32_t kNegativeLimit =
          kWidth - 2 > kDecimals ? static_cast<uint32_t>(power_of_ten(kWidth - 2)) : 0;
      constexpr int32_t kScale = static_cast<int32_t>(power_of_ten(kDecimals));
      negative = std::signbit(value);
      const uint32_t limit = negative ? kNegativeLimit : kPositiveLimit;
      const FLOAT64 a = std::fabs(value);
      // NaN fails the first test; the limits are whole numbers of units.
      const bool in_width = a < static_cast<FLOAT64>(limit / kScale);
      if (in_width && !rounded_units(a, kScale, &n)) return false;
      if (!in_width || n >= limit) {
        // Too long for the width: where the buffer holds just the width and the unit text, the
        // fitting rule takes decimals away.
        if constexpr (kDecimals > 0) {
          if (count == kWidth + kSuffix) {
            return write_fewer_decimals(buffer, value, kDecimals - 1, kWidth, Form.zero_pad,
                                        Form.text + Form.suffix_at, kSuffix);
          }
        }
        return false;
      }
    }
    // The fill first, the whole width of it in a store or two; then the number over it, from
    // its end, and the sign before it (or, with a zero fill, at the start).
    for (int32_t i = 0; i < kWidth; ++i) buffer[i] = Form.zero_pad ? '0' : ' ';
    char* const end = buffer + kWidth;
    for (uint32_t i = 0; i < kSuffix; ++i) end[i] = Form.text[Form.suffix_at + i];
    end[kSuffix] = '\0';
    char* p = put_last_digits<kDecimals>(end, n);
    if constexpr (kDecimals > 0) *--p = '.';
    while (n >= 100) p = put_last_digits<2>(p, n);
    p = n >= 10 ? put_last_digits<2>(p, n) : put_last_digits<1>(p, n);
    if (negative) *(Form.zero_pad ? buffer : p - 1) = '-';
    return true;
  }
}

}  // namespace text_detail

// The text of value in Form into a buffer of count characters and a terminator: exactly
// write_text(buffer, count, kFormatOf<Form>, value), the usual text written inline.
template <TextForm Form>
[[gnu::always_inline]] inline void write_text(char* buffer, uint32_t count, FLOAT64 value) {
  if (!text_detail::write_in_width<Form>(buffer, count, value)) {
    write_text(buffer, count, kFormatOf<Form>, value);
  }
}

// The same for a readout record of either form, into its own text buffer.
template <TextForm Form, class StringElement>
[[gnu::always_inline]] inline void write_readout(StringElement* element, FLOAT64 value) {
  write_text<Form>(element->string, element->look.max_string_length, value);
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
