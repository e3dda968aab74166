#include "text.h"

#include <cmath>
#include <cstring>

#include "convert.h"
#include "wsprintf.h"

namespace {

// Room for any readout text; longer texts never fit a readout.
constexpr uint32_t kScratch = 64;
static_assert(kScratch > kMostWidth, "a readout text of the widest format fits the scratch");

// 10 to the power of the index, up to 10^19, the largest below 2^64; each is exact in a double
// too. One table for the digit counts, the decimal scales and the fitting rule's widths: the
// modules are short of room.
constexpr int32_t kLargestPower = 19;
struct PowersOfTen {
  uint64_t value[kLargestPower + 1] = {};
  constexpr PowersOfTen() {
    uint64_t power = 1;
    for (uint64_t& v : value) {
      v = power;
      power *= 10;  // past 10^19 it wraps, and is not kept
    }
  }
};
constexpr PowersOfTen kPowersOfTen;
static_assert(kPowersOfTen.value[kLargestPower] == 10000000000000000000u);

void copy_into(char* buffer, const char* text) { wsprintfA(buffer, "%s", text); }

// The capacity of a readout's buffer of count characters and a terminator.
uint32_t capacity_of(uint32_t count) { return count < UINT32_MAX ? count + 1 : count; }

// ---- Numbers whose digits exact integer arithmetic decides -------------------------------------

// Ten to the power of each precision a readout format may have, its decimal scale: times a
// 53-bit integer, each stays below 2^63.
static_assert(kMostDecimals <= 3, "a decimal scale times a 53-bit integer stays below 2^63");

// Where a value lies exactly halfway between two texts: snprintf takes the even digit, the
// fitting rule the digit away from zero.
enum class Ties { kToEven, kAwayFromZero };

// A magnitude rounded to some decimals: its whole part, and its decimals as one integer.
struct Rounded {
  uint64_t whole;
  uint32_t fraction;
};

// Rounds the magnitude of value to decimals places (0 to kMostDecimals) exactly. Returns false
// for NaN, the infinities and magnitudes from 2^63 on.
bool round_exactly(FLOAT64 value, int32_t decimals, Ties ties, Rounded* out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int32_t biased = static_cast<int32_t>(bits >> 52) & 0x7FF;
  if (biased == 0x7FF) return false;
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= uint64_t{1} << 52;
  // The magnitude is mantissa * 2^exponent; denormals share the smallest normal exponent.
  const int32_t exponent = (biased != 0 ? biased : 1) - 1075;
  if (exponent >= 0) {
    if (exponent > 10) return false;  // the whole part would not fit 63 bits
    *out = {mantissa << exponent, 0};
    return true;
  }
  const int32_t shift = -exponent;
  if (shift >= 64) {
    // Below 2^-11, less than half of the smallest decimal written: zero.
    *out = {0, 0};
    return true;
  }
  const uint64_t below_point = (uint64_t{1} << shift) - 1;
  // The decimals, scaled to an integer, and what remains below the last of them, in units of
  // 2^-shift: that remainder against one half decides the rounding exactly.
  const uint64_t scaled = (mantissa & below_point) * kPowersOfTen.value[decimals];
  Rounded r = {mantissa >> shift, static_cast<uint32_t>(scaled >> shift)};
  const uint64_t rest = scaled & below_point;
  const uint64_t half = uint64_t{1} << (shift - 1);
  const bool odd = ((decimals > 0 ? r.fraction : r.whole) & 1) != 0;
  if (rest > half || (rest == half && (odd || ties == Ties::kAwayFromZero))) {
    if (++r.fraction == kPowersOfTen.value[decimals]) {
      r.fraction = 0;
      ++r.whole;
    }
  }
  *out = r;
  return true;
}

// Puts the first capacity - 1 bytes of a text of length bytes into text, and a terminator, as
// snprintf puts a text that does not fit.
void put_text(char* text, uint32_t capacity, const char* whole, uint32_t length) {
  if (capacity == 0) return;
  const uint32_t kept = length < capacity - 1 ? length : capacity - 1;
  std::memcpy(text, whole, kept);
  text[kept] = '\0';
}

// A number as "%<width>.<decimals>f" or "%<width>d" lays it out: a sign, the rounded magnitude
// with its decimals (none for an integer), and before them spaces or, after the sign, zeros up to
// width.
struct Number {
  bool negative;
  Rounded rounded;
  int32_t decimals;
  int32_t width;
  bool zero_pad;
};

// The number of decimal digits of n (one for zero). The bit length times log10(2) (here
// 1233 / 4096), rounded down, is the count or one less, and one comparison with a power of ten
// tells which: cheaper than dividing, which is a library call in the 32-bit build.
uint32_t digit_count(uint64_t n) {
  const uint64_t m = n | 1;  // the same digits, and a bit for clz to find
  const uint32_t bits = 64 - static_cast<uint32_t>(__builtin_clzll(m));
  const uint32_t guess = bits * 1233 >> 12;
  return guess + (m >= kPowersOfTen.value[guess] ? 1 : 0);
}

using text_detail::kDigitPairs;

// Writes count digits of n right to left, the last just before end, with zeros before the
// first digit of n if count is more than its digits (never fewer); returns where the digits
// start. Inline: each caller's loop is a few instructions, the call as many again.
[[gnu::always_inline]] inline char* put_digits_before(char* end, uint64_t n, uint32_t count) {
  // 64-bit division only for the digits above 2^32.
  for (; n > UINT32_MAX; --count) {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  uint32_t low = static_cast<uint32_t>(n);
  // Two at a time: half the divisions.
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs.text[2 * (low % 100)], 2);
    low /= 100;
  }
  // One digit left means low is below 10.
  if (count > 0) *--end = static_cast<char>('0' + low);
  return end;
}

int write_number(char* text, uint32_t capacity, const Number& number, const char* suffix,
                 uint32_t suffix_length);

// Room for the widest text of a Number and a unit text: a full fill, a sign, 19 digits, a point
// and the decimals, a unit text, a terminator.
constexpr uint32_t kWholeNumberText = kMostWidth + 1 + 19 + 1 + kMostDecimals + kMostWidth + 1;

// A text that does not fit its buffer is made whole first, then cut as snprintf cuts it. Never in
// a readout, whose texts fit or are replaced.
[[gnu::cold]] int write_cut_number(char* text, uint32_t capacity, const Number& number,
                                   const char* suffix, uint32_t suffix_length) {
  char whole[kWholeNumberText];
  const int total = write_number(whole, sizeof whole, number, suffix, suffix_length);
  put_text(text, capacity, whole, static_cast<uint32_t>(total));
  return total;
}

// Writes the text of number and then suffix (of at most kMostWidth characters) into text, as
// snprintf writes a text: what fits of capacity - 1 bytes, and a terminator. Returns the length
// of the whole text.
// The length is known before any digit is made, so the text is written once, from its end: the
// unit text, the decimals and the point, the whole digits with a zero fill, the sign, the spaces.
int write_number(char* text, uint32_t capacity, const Number& number, const char* suffix,
                 uint32_t suffix_length) {
  const uint32_t sign = number.negative ? 1 : 0;
  const uint32_t decimals = number.decimals > 0 ? static_cast<uint32_t>(number.decimals) : 0;
  const uint32_t point = decimals > 0 ? 1 : 0;
  const uint32_t digits = digit_count(number.rounded.whole);
  const uint32_t length = sign + digits + point + decimals;
  const uint32_t width = static_cast<uint32_t>(number.width);
  const uint32_t fill = width > length ? width - length : 0;
  const uint32_t total = fill + length + suffix_length;
  if (total >= capacity) return write_cut_number(text, capacity, number, suffix, suffix_length);
  char* const end = text + fill + length;
  for (uint32_t i = 0; i < suffix_length; ++i) end[i] = suffix[i];
  end[suffix_length] = '\0';
  char* p = end;
  if (decimals > 0) {
    p = put_digits_before(p, number.rounded.fraction, decimals);
    *--p = '.';
  }
  p = put_digits_before(p, number.rounded.whole, digits + (number.zero_pad ? fill : 0));
  if (sign != 0) *--p = '-';
  // Byte by byte: a readout pads a few characters, fewer than a call of memset costs (the empty
  // statement keeps the compiler from making the loop that call).
  while (p > text) {
    *--p = ' ';
    asm("");
  }
  return static_cast<int>(total);
}

// The number of a finite value in the fixed form, if exact integer arithmetic decides its
// digits: for every magnitude below 2^63.
bool fixed_number(FLOAT64 value, int32_t width, int32_t decimals, bool zero_pad, Ties ties,
                  Number* out) {
  if (decimals < 0 || decimals > kMostDecimals || width < 0 || width > kMostWidth) return false;
  out->negative = std::signbit(value);
  out->decimals = decimals;
  out->width = width;
  out->zero_pad = zero_pad;
  return round_exactly(value, decimals, ties, &out->rounded);
}

// ---- Any double, exactly: the rare texts ----------------------------------------------------

// What the fast path above leaves: the infinities and NaN, magnitudes from 2^63 on, more decimals
// than a readout has, texts aligned left. Such a value is m * 2^e with m below 2^53; ten to the
// decimals times it, rounded to an integer with the halves to even, has exactly the digits
// printf writes, and is found in a big integer of 16-bit limbs: every step of its arithmetic is
// a 32-bit one, for the 32-bit build.

// Below 2^1024 times ten to the most decimals (10^17 is below 2^57): 1024 + 57 bits.
static_assert(kMostFixedDecimals <= 17);
constexpr uint32_t kLimbs = (1024 + 57) / 16 + 1;

struct BigNumber {
  uint16_t limb[kLimbs];  // least significant first
  uint32_t size;          // limbs in use
};

// n * factor + add, for factor and add below 2^16.
void multiply_add(BigNumber& n, uint32_t factor, uint32_t add) {
  uint32_t carry = add;
  for (uint32_t i = 0; i < n.size; ++i) {
    const uint32_t product = n.limb[i] * factor + carry;
    n.limb[i] = static_cast<uint16_t>(product);
    carry = product >> 16;
  }
  if (carry != 0) n.limb[n.size++] = static_cast<uint16_t>(carry);
}

void shift_left(BigNumber& n, uint32_t bits) {
  for (; bits >= 16; bits -= 16) {
    std::memmove(n.limb + 1, n.limb, n.size * sizeof n.limb[0]);
    n.limb[0] = 0;
    ++n.size;
  }
  multiply_add(n, uint32_t{1} << bits, 0);
}

bool bit(const BigNumber& n, uint32_t at) {
  return at / 16 < n.size && (n.limb[at / 16] >> (at % 16) & 1) != 0;
}

// Whether any bit below bit `at` is set.
bool any_below(const BigNumber& n, uint32_t at) {
  for (uint32_t i = 0; i < n.size && i * 16 < at; ++i) {
    const uint32_t below = at - i * 16;
    const uint32_t mask = below >= 16 ? 0xFFFF : (uint32_t{1} << below) - 1;
    if ((n.limb[i] & mask) != 0) return true;
  }
  return false;
}

void shift_right(BigNumber& n, uint32_t bits) {
  const uint32_t limbs = bits / 16;
  if (limbs >= n.size) {
    n.size = 0;
    return;
  }
  const uint32_t rest = bits % 16;
  for (uint32_t i = 0; i + limbs < n.size; ++i) {
    const uint32_t high = i + limbs + 1 < n.size ? n.limb[i + limbs + 1] : 0;
    n.limb[i] = static_cast<uint16_t>((n.limb[i + limbs] | high << 16) >> rest);
  }
  n.size -= limbs;
  while (n.size > 0 && n.limb[n.size - 1] == 0) --n.size;
}

// n / divisor, for a divisor below 2^16; returns the remainder.
uint32_t divide(BigNumber& n, uint32_t divisor) {
  uint32_t remainder = 0;
  for (uint32_t i = n.size; i-- > 0;) {
    const uint32_t part = remainder << 16 | n.limb[i];
    n.limb[i] = static_cast<uint16_t>(part / divisor);
    remainder = part % divisor;
  }
  while (n.size > 0 && n.limb[n.size - 1] == 0) --n.size;
  return remainder;
}

// The most digits of a magnitude rounded to kMostFixedDecimals: 309 whole digits and the
// decimals, and a carry.
constexpr uint32_t kMostDigits = 309 + kMostFixedDecimals + 1;

// Writes the digits of the magnitude of the finite value, rounded to decimals places, with the
// point before the last decimals of them and at least one digit before it; returns how many
// characters.
uint32_t fixed_digits(FLOAT64 value, int32_t decimals, char* out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int32_t biased = static_cast<int32_t>(bits >> 52) & 0x7FF;
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= uint64_t{1} << 52;
  const int32_t exponent = (biased != 0 ? biased : 1) - 1075;
  BigNumber n = {{}, 0};
  for (; mantissa != 0; mantissa >>= 16) n.limb[n.size++] = static_cast<uint16_t>(mantissa);
  for (int32_t i = 0; i < decimals; ++i) multiply_add(n, 10, 0);
  if (exponent >= 0) {
    shift_left(n, static_cast<uint32_t>(exponent));
  } else {
    // What goes below the point against one half: above it, or a tie and an odd last digit,
    // rounds up.
    const uint32_t shift = static_cast<uint32_t>(-exponent);
    const bool half = bit(n, shift - 1);
    const bool above_half = half && any_below(n, shift - 1);
    shift_right(n, shift);
    if (above_half || (half && bit(n, 0))) multiply_add(n, 1, 1);
  }
  // Four digits a division, from the last; then the zeros up to one before the point.
  char digits[kMostDigits + 4];
  char* first = digits + sizeof digits;
  while (n.size > 0) {
    const uint32_t four = divide(n, 10000);
    first -= 4;
    std::memcpy(first, &kDigitPairs.text[2 * (four / 100)], 2);
    std::memcpy(first + 2, &kDigitPairs.text[2 * (four % 100)], 2);
  }
  const char* const end = digits + sizeof digits;
  while (first < end && *first == '0') ++first;
  const uint32_t least = static_cast<uint32_t>(decimals) + 1;
  while (static_cast<uint32_t>(end - first) < least) *--first = '0';
  const uint32_t whole = static_cast<uint32_t>(end - first) - static_cast<uint32_t>(decimals);
  std::memcpy(out, first, whole);
  if (decimals == 0) return whole;
  out[whole] = '.';
  std::memcpy(out + whole + 1, first + whole, static_cast<uint32_t>(decimals));
  return whole + 1 + static_cast<uint32_t>(decimals);
}

// Room for the widest such text: a fill, a sign, the digits and the point, a unit text.
constexpr uint32_t kWidestText = kMostWidth + 1 + kMostDigits + 1 + kMostWidth + 1;

// The text of value as printf writes "%<width>.<decimals>f" (left-aligned in -width for a
// negative width, where a zero fill does not apply), then suffix: what fits of capacity - 1 bytes
// and a terminator. NaN and the infinities are "nan" and "inf" with the value's sign, as glibc
// writes them, filled with spaces. Returns the length of the whole text.
[[gnu::cold]] int write_any_fixed(char* text, uint32_t capacity, FLOAT64 value, int32_t width,
                                  int32_t decimals, bool zero_pad, const char* suffix,
                                  uint32_t suffix_length) {
  char body[kMostDigits + 1];
  uint32_t body_length = 3;
  const bool finite = std::isfinite(value);
  if (finite) {
    body_length = fixed_digits(value, decimals, body);
  } else {
    std::memcpy(body, std::isnan(value) ? "nan" : "inf", 3);
  }
  const bool left = width < 0;
  const uint32_t room = static_cast<uint32_t>(left ? -width : width);
  const uint32_t sign = std::signbit(value) ? 1 : 0;
  const uint32_t fill = room > sign + body_length ? room - sign - body_length : 0;
  const bool zeros = zero_pad && finite && !left;
  char whole[kWidestText];
  char* p = whole;
  if (!zeros && !left) p += fill;
  std::memset(whole, ' ', static_cast<std::size_t>(p - whole));
  if (sign != 0) *p++ = '-';
  if (zeros) {
    std::memset(p, '0', fill);
    p += fill;
  }
  std::memcpy(p, body, body_length);
  p += body_length;
  if (left) {
    std::memset(p, ' ', fill);
    p += fill;
  }
  std::memcpy(p, suffix, suffix_length);
  p += suffix_length;
  const uint32_t total = static_cast<uint32_t>(p - whole);
  put_text(text, capacity, whole, total);
  return static_cast<int>(total);
}

// ---- The fitting rule --------------------------------------------------------------------------

}  // namespace

bool text_detail::write_fewer_decimals(char* buffer, FLOAT64 value, int32_t decimals, int32_t width,
                                       bool zero_pad, const char* suffix, uint32_t suffix_length) {
  const bool negative = std::signbit(value);
  const FLOAT64 a = std::fabs(value);
  for (int32_t d = decimals; d >= 0; --d) {
    // The places left for digits, one of them before the point; no more than 32 bits hold.
    const int32_t digits = width - (negative ? 1 : 0) - (d > 0 ? 1 : 0);
    if (digits < d + 1 || digits > 9) continue;
    const auto limit = static_cast<uint32_t>(kPowersOfTen.value[digits]);
    const auto scale = static_cast<int32_t>(kPowersOfTen.value[d]);
    uint32_t n = 0;
    if (!(a < static_cast<FLOAT64>(limit / scale))) continue;  // NaN too
    if (!text_detail::rounded_units(a, scale, &n)) return false;
    if (n >= limit) continue;
    char* const end = buffer + width;
    std::memcpy(end, suffix, suffix_length);
    end[suffix_length] = '\0';
    char* p = end;
    for (int32_t i = 0; i < d; ++i) {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    if (d > 0) *--p = '.';
    do {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    char* const first = buffer + (negative ? 1 : 0);
    while (zero_pad && p > first) *--p = '0';
    if (negative) *--p = '-';
    while (p > buffer) *--p = ' ';
    return true;
  }
  return false;
}

namespace {

// Whether "%<width>.<decimals>f" of value certainly takes more than room characters: the sign,
// the whole digits of its magnitude (rounding never takes one away), the point and the decimals.
bool certainly_longer(FLOAT64 value, int32_t decimals, int32_t width, int32_t room) {
  if (width > room) return true;
  // The characters left for whole digits; the magnitude must stay below ten to that power.
  const int32_t digits = room - (std::signbit(value) ? 1 : 0) - (decimals > 0 ? decimals + 1 : 0);
  if (digits < 1) return true;
  if (digits > kLargestPower) return false;
  return std::fabs(value) >= static_cast<FLOAT64>(kPowersOfTen.value[digits]);
}

// A text too long for its readout loses decimals, rounded anew from the value each time, from the
// most that can fit (rounding may still carry into one more digit, which the loop then sees).
// Rare: kept small rather than fast.
[[gnu::cold]] void write_shorter_text(char* buffer, uint32_t count, const TextFormat& format,
                                      FLOAT64 value, int32_t room) {
  int32_t first = format.decimals - 1;
  while (first > 0 && certainly_longer(value, first, format.width, room)) --first;
  for (int32_t decimals = first; decimals >= 0; --decimals) {
    const uint32_t capacity = capacity_of(count);
    Number number;
    int length;
    if (fixed_number(value, format.width, decimals, format.zero_pad, Ties::kAwayFromZero,
                     &number)) {
      length = write_number(buffer, capacity, number, format.suffix, format.suffix_length);
    } else {
      // From 2^63 on a double is a whole number: no halves, and printf's text is the rule's.
      char whole[kScratch];
      const int n = format_fixed(whole, kScratch, format.width, decimals, format.zero_pad, value);
      if (n < 0 || static_cast<uint32_t>(n) + format.suffix_length >= kScratch) continue;
      std::strcat(whole, format.suffix);
      length = n + format.suffix_length;
      put_text(buffer, capacity, whole, static_cast<uint32_t>(length));
    }
    if (length >= 0 && static_cast<uint32_t>(length) <= count) return;
  }
  write_invalid_text(buffer, count, format);
}

void write_fraction_text(char* buffer, uint32_t count, const TextFormat& format, FLOAT64 value) {
  const int32_t room = static_cast<int32_t>(count) - static_cast<int32_t>(format.suffix_length);
  if (!certainly_longer(value, format.decimals, format.width, room)) {
    const int length = format_number(buffer, capacity_of(count), format, value);
    if (length >= 0 && static_cast<uint32_t>(length) <= count) return;
  }
  write_shorter_text(buffer, count, format, value, room);
}

}  // namespace

constexpr text_detail::DigitPairs text_detail::kDigitPairs;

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

[[gnu::cold]] void write_invalid_text(char* buffer, uint32_t count, const TextFormat& format) {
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
// One bit per byte value: 32 bytes of table rather than 256.
struct NumberBytes {
  uint32_t bits[8] = {};
  constexpr void add(int c) { bits[c >> 5] |= uint32_t{1} << (c & 31); }
  constexpr NumberBytes() {
    for (int c = '0'; c <= '9'; ++c) add(c);
    for (int c = 'a'; c <= 'z'; ++c) add(c);
    for (int c = 'A'; c <= 'Z'; ++c) add(c);
    constexpr char kOthers[] = " -+.\t\n\r";
    for (const char* c = kOthers; *c != '\0'; ++c) add(static_cast<unsigned char>(*c));
  }
};
constexpr NumberBytes kNumberBytes;

inline bool is_number_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (kNumberBytes.bits[byte >> 5] >> (byte & 31) & 1) != 0;
}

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

void write_text(char* buffer, uint32_t count, const TextFormat& format, FLOAT64 value) {
  if (!std::isfinite(value)) {
    write_invalid_text(buffer, count, format);
    return;
  }
  if (!format.integer()) {
    write_fraction_text(buffer, count, format, value);
    return;
  }
  // An integer text is what it is: one that does not fit is replaced whole.
  const int length = format_number(buffer, capacity_of(count), format, value);
  if (static_cast<uint32_t>(length) > count) write_invalid_text(buffer, count, format);
}

int format_fixed(char* text, uint32_t capacity, int32_t width, int32_t decimals, bool zero_pad,
                 FLOAT64 value) {
  if (decimals < 0 || decimals > kMostFixedDecimals || width < -kMostWidth || width > kMostWidth) {
    put_text(text, capacity, "", 0);
    return -1;
  }
  Number number;
  if (fixed_number(value, width, decimals, zero_pad, Ties::kToEven, &number)) {
    return write_number(text, capacity, number, "", 0);
  }
  return write_any_fixed(text, capacity, value, width, decimals, zero_pad, "", 0);
}

int format_number(char* text, uint32_t capacity, const TextFormat& format, FLOAT64 value) {
  Number number;
  if (format.integer()) {
    const int32_t n = to_int32(value);
    // The magnitude in unsigned arithmetic: that of the smallest 32-bit value does not fit in 32.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    number = {n < 0, {magnitude, 0}, 0, format.width, format.zero_pad};
  } else if (!fixed_number(value, format.width, format.decimals, format.zero_pad, Ties::kToEven,
                           &number)) {
    return write_any_fixed(text, capacity, value, format.width, format.decimals, format.zero_pad,
                           format.suffix, format.suffix_length);
  }
  return write_number(text, capacity, number, format.suffix, format.suffix_length);
}
