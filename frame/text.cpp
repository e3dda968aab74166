#include "text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "convert.h"
#include "wsprintf.h"

namespace {

// Room for any readout text; longer texts never fit a readout.
constexpr uint32_t kScratch = 64;
// "%.60f" of any finite double: up to 309 integer digits, a sign, a point and 60 decimals.
constexpr uint32_t kExact = 400;
constexpr int kExactDecimals = 60;

// 10 to the power of the index, each exact in a double.
constexpr FLOAT64 kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
constexpr int32_t kLargestPower = 10;
static_assert(sizeof(kPowersOfTen) / sizeof(kPowersOfTen[0]) == kLargestPower + 1);

void copy_into(char* buffer, const char* text) { wsprintfA(buffer, "%s", text); }

// Rounds the decimal text of a number ("-1234.5000...") to decimals places, halves away from
// zero, into out. The text is exact to many more places than asked for, so this is the value's
// own rounding, not a second rounding of a shorter text.
void round_decimal_text(const char* exact, int32_t decimals, char* out) {
  const char* point = std::strchr(exact, '.');
  const bool negative = exact[0] == '-';
  const char* digits = negative ? exact + 1 : exact;
  const std::size_t int_digits =
      point ? static_cast<std::size_t>(point - digits) : std::strlen(digits);

  // Work on the digits that stay, with one spare place in front for a carry.
  char kept[kExact];
  std::size_t n = 0;
  kept[n++] = '0';
  for (std::size_t i = 0; i < int_digits; ++i) kept[n++] = digits[i];
  const char* fraction = point ? point + 1 : "";
  const std::size_t fraction_length = std::strlen(fraction);
  for (int32_t i = 0; i < decimals; ++i) {
    kept[n++] = static_cast<std::size_t>(i) < fraction_length ? fraction[i] : '0';
  }
  const char next = static_cast<std::size_t>(decimals) < fraction_length ? fraction[decimals] : '0';
  if (next >= '5') {
    std::size_t i = n;
    while (i-- > 0) {
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        break;
      }
    }
  }

  // Drop the spare place unless the carry reached it.
  std::size_t start = kept[0] == '0' ? 1 : 0;
  char* o = out;
  if (negative) *o++ = '-';
  const std::size_t int_end = 1 + int_digits;
  for (std::size_t i = start; i < int_end; ++i) *o++ = kept[i];
  if (decimals > 0) {
    *o++ = '.';
    for (std::size_t i = int_end; i < n; ++i) *o++ = kept[i];
  }
  *o = '\0';
}

// Pads number on the left to width, with spaces or, after the sign, zeros.
void pad_to_width(const char* number, int32_t width, bool zero_pad, char* out) {
  const int32_t length = static_cast<int32_t>(std::strlen(number));
  const int32_t fill = width > length ? width - length : 0;
  char* o = out;
  const char* n = number;
  if (zero_pad && *n == '-') *o++ = *n++;
  for (int32_t i = 0; i < fill; ++i) *o++ = zero_pad ? '0' : ' ';
  while (*n) *o++ = *n++;
  *o = '\0';
}

// Whether value lies exactly halfway between two texts of decimals places, where snprintf rounds
// to even and this rule rounds away from zero. Exact halves have a short binary fraction, so
// the product below is exact for them; a value that merely comes close is sorted out by the
// exact decimal text.
bool may_be_exact_half(FLOAT64 value, int32_t decimals) {
  if (decimals < 0 || decimals > 9) return false;
  const FLOAT64 scaled = std::fabs(value) * kPowersOfTen[decimals];
  return scaled - std::floor(scaled) == 0.5;
}

// Whether "%<width>.<decimals>f" of value certainly takes more than room characters: the sign,
// the whole digits of its magnitude (rounding never takes one away), the point and the decimals.
bool certainly_longer(FLOAT64 value, int32_t decimals, int32_t width, int32_t room) {
  if (width > room) return true;
  // The characters left for whole digits; the magnitude must stay below ten to that power.
  const int32_t digits = room - (std::signbit(value) ? 1 : 0) - (decimals > 0 ? decimals + 1 : 0);
  if (digits < 1) return true;
  if (digits > kLargestPower) return false;
  return std::fabs(value) >= kPowersOfTen[digits];
}

void write_fraction_text(char* buffer, uint32_t count, const TextFormat& format, FLOAT64 value) {
  const int32_t room = static_cast<int32_t>(count) - static_cast<int32_t>(format.suffix_length);
  if (!certainly_longer(value, format.decimals, format.width, room)) {
    char scratch[kScratch];
    const int length = format_fraction(scratch, kScratch, format.printf_format, value);
    if (length >= 0 && static_cast<uint32_t>(length) <= count) {
      copy_into(buffer, scratch);
      return;
    }
  }

  // Too long: lose decimals, rounding anew from the value each time, from the most that can fit
  // (rounding may still carry into one more digit, which the loop then sees).
  const char* shorter = format.zero_pad ? "%0*.*f" : "%*.*f";
  int32_t first = format.decimals - 1;
  while (first > 0 && certainly_longer(value, first, format.width, room)) --first;
  for (int32_t decimals = first; decimals >= 0; --decimals) {
    char number[kScratch];
    const int n = std::snprintf(number, kScratch, shorter, static_cast<int>(format.width),
                                static_cast<int>(decimals), value);
    if (n < 0 || static_cast<uint32_t>(n) + format.suffix_length > count) continue;
    if (may_be_exact_half(value, decimals)) {
      char exact[kExact];
      char rounded[kExact];
      format_fraction(exact, kExact, "%.60f", value);
      static_assert(kExactDecimals == 60, "the exact format above carries 60 decimals");
      round_decimal_text(exact, decimals, rounded);
      if (std::strlen(rounded) + format.suffix_length > count) continue;
      pad_to_width(rounded, format.width, format.zero_pad, number);
    } else {
      normalise_decimal_point(number);
    }
    std::strcat(number, format.suffix);
    copy_into(buffer, number);
    return;
  }
  write_invalid_text(buffer, count, format);
}

}  // namespace

uint32_t int_text_length(int32_t n, int32_t width) {
  // Count in 64 bits: the magnitude of the smallest 32-bit value does not fit in 32.
  long long magnitude = n < 0 ? -static_cast<long long>(n) : n;
  uint32_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  const uint32_t length = digits + (n < 0 ? 1 : 0);
  return width > 0 && static_cast<uint32_t>(width) > length ? static_cast<uint32_t>(width) : length;
}

void write_invalid_text(char* buffer, uint32_t count, const TextFormat& format) {
  char text[kScratch];
  const uint32_t suffix = format.suffix_length <= count ? format.suffix_length : 0;
  uint32_t stars = count - suffix;
  if (stars > kScratch - 1 - suffix) stars = kScratch - 1 - suffix;
  std::memset(text, '*', stars);
  std::memcpy(text + stars, format.suffix, suffix);
  text[stars + suffix] = '\0';
  copy_into(buffer, text);
}

// A formatted number holds digits, signs, spaces, the letters of "nan" and "inf", and one
// decimal point, which the process locale spells: '.', ',' or a multi-byte character. So any
// run of other bytes is the decimal point. Scanning for it is cheaper than asking the locale on
// every text, and is right for whatever locale the host sets at any moment.
struct NumberBytes {
  bool table[256] = {};
  constexpr NumberBytes() {
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    constexpr char kOthers[] = " -+.\t\n\r";
    for (const char* c = kOthers; *c != '\0'; ++c) table[static_cast<unsigned char>(*c)] = true;
  }
};
constexpr NumberBytes kNumberBytes;

inline bool is_number_byte(char c) { return kNumberBytes.table[static_cast<unsigned char>(c)]; }

uint32_t normalise_decimal_point(char* text) {
  char* in = text;
  while (is_number_byte(*in)) ++in;  // the usual case: nothing to rewrite
  if (*in == '\0') return 0;
  char* out = in;
  while (*in != '\0') {
    if (is_number_byte(*in)) {
      *out++ = *in++;
      continue;
    }
    // Skip the whole decimal point before writing ours: out may stand where in stood.
    while (*in != '\0' && !is_number_byte(*in)) ++in;
    *out++ = '.';
  }
  *out = '\0';
  return static_cast<uint32_t>(in - out);
}

int format_fraction(char* text, uint32_t capacity, const char* format, FLOAT64 value) {
  const int length = std::snprintf(text, capacity, format, value);
  const uint32_t removed = normalise_decimal_point(text);  // a multi-byte decimal point
  return static_cast<uint32_t>(length) < capacity ? length - static_cast<int>(removed) : length;
}

void write_text(char* buffer, uint32_t count, const TextFormat& format, FLOAT64 value) {
  if (!std::isfinite(value)) {
    write_invalid_text(buffer, count, format);
    return;
  }
  if (!format.integer()) {
    write_fraction_text(buffer, count, format, value);
    return;
  }
  const int32_t n = to_int32(value);
  if (int_text_length(n, format.width) + format.suffix_length > count) {
    write_invalid_text(buffer, count, format);
    return;
  }
  wsprintfA(buffer, format.printf_format, n);
}
