// Rate estimators and the sample gate.
//
// Each call reads the tick count through the program's own TICK18 record. A sample is taken when
// the count is more than 8 ticks (half a second at 18 per second) past the last sample: the
// angle, truncated to whole degrees, is compared with the last sample's, the difference wrapped
// once into -180..180, and turned into degrees per second by (d * 18) / dt, the quotient
// truncated toward zero. The host may send any value, so the differences and the product are
// taken in 64 bits, which cannot overflow for 32-bit angles and ticks, and the rate is brought
// back into the 32-bit range by saturation.

#include "recorder/rates.h"

#include "frame/convert.h"
#include "frame/host_variables.h"
#include "frame/text.h"
#include "recorder/data_log.h"
#include "recorder/readout.h"

namespace corvane {
namespace {

// One estimator's state; one of each kind per module, whichever panel shows its readout.
struct RateEstimator {
  int32_t sample_tick;   // TICK18 of the last accepted sample
  FLOAT64 sample_angle;  // whole degrees at that sample
  FLOAT64 rate;          // whole degrees per second, from the last two samples
};

RateEstimator roll_estimator = {};
RateEstimator turn_estimator = {};

// The program's own tick variable, outside any element; lookup_var refreshes its value.
MODULE_VAR tick_var = {TICK18, 0, 0.0};

constexpr int32_t kGateTicks = 8;
constexpr long long kTicksPerSecond = kUpdatesPerSecond;
constexpr Format kRateFormat = "%5d";

// Takes a sample of angle if the gate is open; returns whether it was. rate_sign is -1 for the
// roll rate, which carries the opposite sign to the change of bank, and 1 for the turn rate.
bool sample(RateEstimator& estimator, FLOAT64 angle, long long rate_sign) {
  panels()->lookup_var(&tick_var);
  const int32_t tick = to_int32(tick_var.value);
  const long long dt = static_cast<long long>(tick) - estimator.sample_tick;
  if (dt <= kGateTicks) return false;

  const long long whole = to_int32(angle);
  long long d = whole - static_cast<long long>(estimator.sample_angle);
  if (d < -180) {
    d += 360;
  } else if (d > 180) {
    d -= 360;
  }
  estimator.sample_angle = static_cast<FLOAT64>(whole);
  // The quotient is taken in double precision, which is exact here: both operands are whole
  // numbers below 2^38, and one division errs by less than |q| / 2^53 < 2^-15 / dt, closer than
  // any quotient that is not whole lies to a whole number (1 / dt), so truncating it gives the
  // integer quotient truncated toward zero. (It spares the module a 64-bit division routine.)
  const FLOAT64 quotient =
      static_cast<FLOAT64>(d * kTicksPerSecond * rate_sign) / static_cast<FLOAT64>(dt);
  estimator.rate = static_cast<FLOAT64>(to_int32(quotient));
  estimator.sample_tick = tick;
  return true;
}

}  // namespace

FLOAT64 GAUGE_CALL roll_update(ELEMENT_STRING* element) {
  const FLOAT64 bank = element->source_var[0].value;
  if (sample(roll_estimator, bank, -1)) {
    // The data log's row reads the rate from the last values, so it is stored before the row.
    last.roll = roll_estimator.rate;
    log_sample();
  }
  write_readout<text_form(kRateFormat.text())>(element, roll_estimator.rate);
  return bank;
}

FLOAT64 GAUGE_CALL turn_update(ELEMENT_STRING* element) {
  const FLOAT64 heading = element->source_var[0].value;
  sample(turn_estimator, heading, 1);
  write_readout<text_form(kRateFormat.text())>(element, turn_estimator.rate);
  return heading;
}

}  // namespace corvane
