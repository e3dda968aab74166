// The steps every catalogue readout runs, and the stall flag that links the stall icon and AoA.

#include "recorder/readout.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "frame/convert.h"
#include "frame/wsprintf.h"
#include "recorder/catalogue.h"

namespace corvane {

LastValues last = {};

namespace {

// Set by the stall icon from the host's stall warning, truncated toward zero; read by the AoA
// readout. The stall icon stands before every readout in each panel's tree, so AoA sees this
// update's flag.
int32_t stall_flag = 0;

// n / d, spelled out for d == 0 as IEEE 754 defines it, so that no input reaches a division by
// zero: an engine speed of -1 rpm makes the torque's divisor 0.
FLOAT64 quotient(FLOAT64 n, FLOAT64 d) {
  if (d != 0) return n / d;
  if (std::isnan(n) || n == 0) return std::numeric_limits<FLOAT64>::quiet_NaN();
  const bool negative = (n < 0) != std::signbit(d);
  constexpr FLOAT64 kInfinity = std::numeric_limits<FLOAT64>::infinity();
  return negative ? -kInfinity : kInfinity;
}

// Applies op to v (and w) with its constants at c.
FLOAT64 convert(Op op, FLOAT64 v, FLOAT64 w, const FLOAT64* c) {
  switch (op) {
    case Op::kAsIs:
      return v;
    case Op::kNegated:
      return 0 - v;
    case Op::kTimes:
      return v * c[0];
    case Op::kOver:
      return v / c[0];
    case Op::kMinus:
      return v - c[0];
    case Op::kTimesTimes:
      return (v * c[0]) * c[1];
    case Op::kTimesOver:
      return v * c[0] / c[1];
    case Op::kTimesPlus:
      return v * c[0] + c[1];
    case Op::kMinusTimes:
      return (v - c[0]) * c[1];
    case Op::kTimesMinusTimes:
      return v * c[0] - w * c[1];
    case Op::kTorque: {
      const FLOAT64 hp = c[0] * v;
      const FLOAT64 lbft = quotient(c[1] * hp, w + 1);
      return lbft * c[2];
    }
    case Op::kBoost: {
      const FLOAT64 inhg = v * c[0];
      return (inhg / c[1] - 1) * c[2];
    }
  }
  return v;
}

// The colour of x by rule, with the thresholds (red, then yellow) at k; the stall rule follows
// the stall flag.
GAUGE_COLOUR colour_of(Rule rule, Op ground_op, FLOAT64 x, FLOAT64 w, const FLOAT64* k) {
  switch (rule) {
    case Rule::kAbove:
      if (x > k[0]) return GAUGE_COLOUR_RED;
      if (x > k[1]) return GAUGE_COLOUR_YELLOW;
      return GAUGE_COLOUR_GREEN;
    case Rule::kBeyond:
      if (x > k[0] || x < -k[0]) return GAUGE_COLOUR_RED;
      if (x > k[1] || x < -k[1]) return GAUGE_COLOUR_YELLOW;
      return GAUGE_COLOUR_GREEN;
    case Rule::kBelow:
      if (x < k[0]) return GAUGE_COLOUR_RED;
      if (x < k[1]) return GAUGE_COLOUR_YELLOW;
      return GAUGE_COLOUR_GREEN;
    case Rule::kClearance: {
      const FLOAT64 ground = convert(ground_op, w, 0, k + 2);
      if (ground + k[0] > x) return GAUGE_COLOUR_RED;
      if (ground + k[1] > x) return GAUGE_COLOUR_YELLOW;
      return GAUGE_COLOUR_GREEN;
    }
    case Rule::kStall:
      return stall_flag != 0 ? GAUGE_COLOUR_RED : GAUGE_COLOUR_GREEN;
    case Rule::kNone:
      break;
  }
  return GAUGE_COLOUR_GREEN;
}

// Without a data block there is no airspeed to show: the readout says so, leaves its last value
// and its colour as they were, and returns 0.
[[gnu::cold]] FLOAT64 show_no_airspeed(ELEMENT_STRING* element) {
  wsprintfA(element->string, "%s", "  ---");
  return 0;
}

}  // namespace

template <std::uint8_t Format>
FLOAT64 STEPS_CALL run_readout(const Steps* steps, ELEMENT_STRING* element) {
  const FLOAT64 v = element->source_var[0].value;
  const FLOAT64 w = element->source_var[1].value;
  FLOAT64 input = v;
  if (steps->input == Input::kAirspeedWord) {
    const int32_t* block = data_block();
    if (block == nullptr) return show_no_airspeed(element);
    input = block[kIndicatedAirspeedWord];
  }
  const FLOAT64* const k = kConstants.data();
  // Most readouts show their value as it is or times a factor: no call for those.
  FLOAT64 value = input;
  if (steps->shown == Op::kTimes) {
    value = input * k[steps->shown_at];
  } else if (steps->shown != Op::kAsIs) {
    value = convert(steps->shown, input, w, k + steps->shown_at);
  }
  // Most readouts show the shown value itself: no call for that.
  const FLOAT64 text =
      steps->text == Op::kAsIs ? value : convert(steps->text, value, w, k + steps->text_at);
  write_readout<text_form(kFormats[Format])>(element, text);
  if (steps->rule != Rule::kNone) {
    element->look.fg_color = colour_of(steps->rule, steps->ground, value, w, k + steps->colour_at);
  }
  if (steps->writes != 0) last.*kLastValueMembers[steps->writes - 1] = value;
  return steps->returns == Returns::kRaw ? v : value;
}

// One instantiation per format, each with its own writer.
static_assert(std::size(kFormats) == 8, "an instantiation for every format");
template FLOAT64 STEPS_CALL run_readout<0>(const Steps*, ELEMENT_STRING*);
template FLOAT64 STEPS_CALL run_readout<1>(const Steps*, ELEMENT_STRING*);
template FLOAT64 STEPS_CALL run_readout<2>(const Steps*, ELEMENT_STRING*);
template FLOAT64 STEPS_CALL run_readout<3>(const Steps*, ELEMENT_STRING*);
template FLOAT64 STEPS_CALL run_readout<4>(const Steps*, ELEMENT_STRING*);
template FLOAT64 STEPS_CALL run_readout<5>(const Steps*, ELEMENT_STRING*);
template FLOAT64 STEPS_CALL run_readout<6>(const Steps*, ELEMENT_STRING*);
template FLOAT64 STEPS_CALL run_readout<7>(const Steps*, ELEMENT_STRING*);

FLOAT64 GAUGE_CALL stall_icon_update(ELEMENT_ICON* icon) {
  stall_flag = to_int32(icon->source_var.value);
  return stall_flag != 0 ? 0 : -1;  // the red dot, or nothing
}

}  // namespace corvane
