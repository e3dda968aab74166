#include "text.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "convert.h"
#include "wsprintf.h"

namespace {

// Room for any readout text; longer texts never fit a readout.
constexpr UINT32 kScratch = 64;
// "%.60f" of any finite double: up to 309 integer digits, a sign, a point and 60 decimals.
constexpr UINT32 kExact = 400;
constexpr int kExactDecimals = 60;

void copy_into(char* buffer, const char* text) { wsprintfA(buffer, "%s", text); }

// Rounds the decimal text of a number ("-1234.5000...") to decimals places, halves away from
// zero, into out. The text is exact to many more places than asked for, so this is the value's
// own rounding, not a second rounding of a shorter text.
void round_decimal_text(const char* exact, SINT32 decimals, char* out) {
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
  for (SINT32 i = 0; i < decimals; ++i) {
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
void pad_to_width(const char* number, SINT32 width, bool zero_pad, char* out) {
  const SINT32 length = static_cast<SINT32>(std::strlen(number));
  const SINT32 fill = width > length ? width - length : 0;
  char* o = out;
  const char* n = number;
  if (zero_pad && *n == '-') *o++ = *n++;
  for (SINT32 i = 0; i < fill; ++i) *o++ = zero_pad ? '0' : ' ';
  while (*n) *o++ = *n++;
  *o = '\0';
}

void write_fraction_text(char* buffer, UINT32 count, const TextFormat& format, FLOAT64 value) {
  char scratch[kScratch];
  const int length = format_fraction(scratch, kScratch, format.printf_format, value);
  if (length >= 0 && static_cast<UINT32>(length) <= count) {
    copy_into(buffer, scratch);
    return;
  }

  // Too long: lose decimals, rounding anew from the exact value each time.
  char exact[kExact];
  format_fraction(exact, kExact, "%.60f", value);
  static_assert(kExactDecimals == 60, "the exact format above carries 60 decimals");
  char rounded[kExact];
  char padded[kExact + kScratch];
  for (SINT32 decimals = format.decimals - 1; decimals >= 0; --decimals) {
    round_decimal_text(exact, decimals, rounded);
    pad_to_width(rounded, format.width, format.zero_pad, padded);
    const std::size_t total = std::strlen(padded) + format.suffix_length;
    if (total <= count) {
      std::strcat(padded, format.suffix);
      copy_into(buffer, padded);
      return;
    }
  }
  write_invalid_text(buffer, count, format);
}

}  // namespace

UINT32 int_text_length(SINT32 n, SINT32 width) {
  // Count in 64 bits: the magnitude of the smallest 32-bit value does not fit in 32.
  long long magnitude = n < 0 ? -static_cast<long long>(n) : n;
  UINT32 digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  const UINT32 length = digits + (n < 0 ? 1 : 0);
  return width > 0 && static_cast<UINT32>(width) > length ? static_cast<UINT32>(width) : length;
}

void write_invalid_text(char* buffer, UINT32 count, const TextFormat& format) {
  char text[kScratch];
  const UINT32 suffix = format.suffix_length <= count ? format.suffix_length : 0;
  UINT32 stars = count - suffix;
  if (stars > kScratch - 1 - suffix) stars = kScratch - 1 - suffix;
  std::memset(text, '*', stars);
  std::memcpy(text + stars, format.suffix, suffix);
  text[stars + suffix] = '\0';
  copy_into(buffer, text);
}

void normalise_decimal_point(char* text) {
  const char* point = std::localeconv()->decimal_point;
  if (point[0] == '.' && point[1] == '\0') return;
  const std::size_t point_length = std::strlen(point);
  if (point_length == 0) return;
  for (char* found = std::strstr(text, point); found != nullptr;
       found = std::strstr(found + 1, point)) {
    *found = '.';
    if (point_length > 1) {
      std::memmove(found + 1, found + point_length, std::strlen(found + point_length) + 1);
    }
  }
}

int format_fraction(char* text, UINT32 capacity, const char* format, FLOAT64 value) {
  const int length = std::snprintf(text, capacity, format, value);
  normalise_decimal_point(text);
  // A multi-byte decimal point shortened the text.
  return static_cast<UINT32>(length) < capacity ? static_cast<int>(std::strlen(text)) : length;
}

void write_text(char* buffer, UINT32 count, const TextFormat& format, FLOAT64 value) {
  if (!std::isfinite(value)) {
    write_invalid_text(buffer, count, format);
    return;
  }
  if (!format.integer()) {
    write_fraction_text(buffer, count, format, value);
    return;
  }
  const SINT32 n = to_int32(value);
  if (int_text_length(n, format.width) + format.suffix_length > count) {
    write_invalid_text(buffer, count, format);
    return;
  }
  wsprintfA(buffer, format.printf_format, n);
}
