// Conversion of host values to integers.
//
// Host values are 64-bit floats and may be anything: NaN, infinities, or numbers far outside any
// flight envelope. Every float-to-integer conversion of the modules goes through to_int32 so that
// none of them reaches an undefined conversion.

#pragma once

#include "gauge_api.h"

// Truncates toward zero; NaN gives 0; values beyond the 32-bit range saturate at its limits.
constexpr int32_t to_int32(FLOAT64 value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

static_assert(to_int32(239.99) == 239 && to_int32(-0.5) == 0 && to_int32(-40.7) == -40);
static_assert(to_int32(1e300) == 2147483647 && to_int32(-1e300) == -2147483647 - 1);
