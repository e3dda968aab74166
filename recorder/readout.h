// corvane's readouts as rows of data.
//
// A readout is described by one row: where it stands, the host variables it names, how its shown
// value is computed from them, the format of its text, its colour rule, the last value it stores
// for the data log, what it returns to the host, and the gauge it was defined for. Every element
// gets its own callback, readout<Row> (recorder/catalogue.h), generated from its row; they all
// run the same steps:
//
//   1. compute the shown value from v, the first source variable (or the data block's
//      indicated airspeed word), and w, the second source variable;
//   2. write its text, the fitting rule of frame/text.h keeping it inside the buffer;
//   3. set the colour, if the row has a colour rule;
//   4. store the shown value, untruncated, in the row's last value, if it has one;
//   5. return v (raw) or the shown value (shown).
//
// Sections: conversions; colour rules; the row; the generated callback.
//
// The rows themselves exist only at compile time: each callback hands on a compact record of its
// row (Steps) to the steps of its format, and the constants of all rows stand in one pool, which
// keeps the module small.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "frame/text.h"
#include "recorder/module.h"

namespace corvane {

// ---- Conversions -------------------------------------------------------------------------------

// Each step is computed as written, left to right, in 64-bit floating point; a, b and c are the
// row's own constants.
enum class Op : std::uint8_t {
  kAsIs,             // v
  kNegated,          // 0 - v: the sign reversed, a level attitude reading 0.0 rather than -0.0
  kTimes,            // v * a
  kOver,             // v / a
  kMinus,            // v - a
  kTimesTimes,       // (v * a) * b
  kTimesOver,        // v * a / b
  kTimesPlus,        // v * a + b
  kMinusTimes,       // (v - a) * b
  kTimesMinusTimes,  // v * a - w * b
  kTorque,           // hp = a * v; t = b * hp / (w + 1); t * c
  kBoost,            // p = v * a; (p / b - 1) * c
};

// The number of constants an operation takes.
constexpr std::size_t constants_of(Op op) {
  switch (op) {
    case Op::kAsIs:
    case Op::kNegated:
      return 0;
    case Op::kTimes:
    case Op::kOver:
    case Op::kMinus:
      return 1;
    case Op::kTorque:
    case Op::kBoost:
      return 3;
    default:
      return 2;
  }
}

// Where v comes from.
enum class Input : std::uint8_t {
  kFirstVariable,
  kAirspeedWord,  // the data block's word 175, as a signed 32-bit integer
};

struct Conversion {
  Op op;
  Input input;
  FLOAT64 a;
  FLOAT64 b;
  FLOAT64 c;
};

constexpr Conversion as_is = {Op::kAsIs, Input::kFirstVariable, 0, 0, 0};
constexpr Conversion negated = {Op::kNegated, Input::kFirstVariable, 0, 0, 0};
constexpr Conversion times(FLOAT64 a) { return {Op::kTimes, Input::kFirstVariable, a, 0, 0}; }
constexpr Conversion over(FLOAT64 a) { return {Op::kOver, Input::kFirstVariable, a, 0, 0}; }
constexpr Conversion minus(FLOAT64 a) { return {Op::kMinus, Input::kFirstVariable, a, 0, 0}; }
constexpr Conversion times_times(FLOAT64 a, FLOAT64 b) {
  return {Op::kTimesTimes, Input::kFirstVariable, a, b, 0};
}
constexpr Conversion times_over(FLOAT64 a, FLOAT64 b) {
  return {Op::kTimesOver, Input::kFirstVariable, a, b, 0};
}
constexpr Conversion times_plus(FLOAT64 a, FLOAT64 b) {
  return {Op::kTimesPlus, Input::kFirstVariable, a, b, 0};
}
constexpr Conversion minus_times(FLOAT64 a, FLOAT64 b) {
  return {Op::kMinusTimes, Input::kFirstVariable, a, b, 0};
}
constexpr Conversion times_minus_w_times(FLOAT64 a, FLOAT64 b) {
  return {Op::kTimesMinusTimes, Input::kFirstVariable, a, b, 0};
}
// Torque in newton metres from power (v, foot-pounds per second) and engine speed (w, rpm).
constexpr Conversion torque(FLOAT64 to_hp, FLOAT64 hp_rpm_to_lbft, FLOAT64 to_nm) {
  return {Op::kTorque, Input::kFirstVariable, to_hp, hp_rpm_to_lbft, to_nm};
}
// Boost in psi above one standard atmosphere from manifold pressure (v).
constexpr Conversion boost(FLOAT64 to_inhg, FLOAT64 standard_inhg, FLOAT64 atmosphere_psi) {
  return {Op::kBoost, Input::kFirstVariable, to_inhg, standard_inhg, atmosphere_psi};
}
// The same conversion applied to the data block's indicated airspeed word instead of v.
constexpr Conversion word175(Conversion c) {
  c.input = Input::kAirspeedWord;
  return c;
}

// ---- Colour rules ------------------------------------------------------------------------------

// Every test is strict and compares the unrounded shown value x; the first test that holds
// wins, and a value for which none holds (NaN among them) is green.
enum class Rule : std::uint8_t {
  kNone,       // the colour the record was loaded with stays
  kAbove,      // red if x > red, yellow if x > yellow
  kBeyond,     // red if x > red or x < -red, yellow if x > yellow or x < -yellow
  kBelow,      // red if x < red, yellow if x < yellow
  kClearance,  // with ground = the ground conversion of w: red if ground + red > x, yellow if
               // ground + yellow > x
  kStall,      // red while the stall flag is set
};

struct ColourRule {
  Rule rule;
  FLOAT64 red;
  FLOAT64 yellow;
  Conversion ground;
};

constexpr ColourRule no_colour = {Rule::kNone, 0, 0, as_is};
constexpr ColourRule above(FLOAT64 red, FLOAT64 yellow) {
  return {Rule::kAbove, red, yellow, as_is};
}
constexpr ColourRule beyond(FLOAT64 red, FLOAT64 yellow) {
  return {Rule::kBeyond, red, yellow, as_is};
}
constexpr ColourRule below(FLOAT64 red, FLOAT64 yellow) {
  return {Rule::kBelow, red, yellow, as_is};
}
constexpr ColourRule clearance(Conversion ground, FLOAT64 red, FLOAT64 yellow) {
  return {Rule::kClearance, red, yellow, ground};
}
constexpr ColourRule stall = {Rule::kStall, 0, 0, as_is};

// ---- The row -----------------------------------------------------------------------------------

// The formats of the readouts, read at compile time (frame/text.h). A row names its format as
// written; an unknown one does not compile.
inline constexpr TextFormat kFormats[] = {
    text_format("%5d"),   text_format("%4dF"),  text_format("%4dC"),   text_format("%5.1f"),
    text_format("%5.2f"), text_format("%5.3f"), text_format("%4.1fF"), text_format("%4.1fC"),
};

namespace format_detail {
constexpr bool same(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a) ++b;
  return *a == *b;
}
// Not constexpr: reaching it stops the compile-time evaluation.
inline void not_a_readout_format() {}
}  // namespace format_detail

struct Format {
  std::uint8_t index;  // into kFormats
  constexpr const TextFormat& text() const { return kFormats[index]; }
  consteval Format(const char* printf_format) : index(0) {
    for (const TextFormat& f : kFormats) {
      if (format_detail::same(f.printf_format, printf_format)) return;
      ++index;
    }
    format_detail::not_a_readout_format();
  }
};

enum class Returns : std::uint8_t {
  kRaw,    // v as received
  kShown,  // the shown value before any truncation
};
constexpr Returns raw = Returns::kRaw;
constexpr Returns shown = Returns::kShown;

// A position on the panels' readout grid: columns 1 to 7 at x = 4, 76, ..., 436 (72 apart), rows
// 1 to 6 at y = 4, 17, ..., 69 (13 apart).
constexpr GAUGE_POINT grid(int32_t column, int32_t row) {
  return {4 + 72 * (column - 1), 4 + 13 * (row - 1)};
}

struct Readout {
  GAUGE_POINT position;
  Tokens tokens;
  Conversion shown;
  Format format;
  ColourRule colour;
  FLOAT64 Last::*writes;  // the last value it stores, or null
  Returns returns;
  GAUGEHDR* defined_for;  // the gauge header its record names
  // The number the text shows, from the shown value (the metric temperatures show Celsius but
  // return Fahrenheit).
  Conversion text = as_is;
};

// ---- The generated callback --------------------------------------------------------------------

// What a row's callback needs at run time: the row without its record fields and its format,
// which chooses the steps' instantiation (run_readout<Format>). The row's constants stand in the
// catalogue's one pool (recorder/catalogue.h) in the order the steps take them: the shown
// value's, the text's, the colour thresholds (red, then yellow), the ground's; each step's start
// in the pool is in the record. Each row's steps are one constant record, read where it stands:
// nothing to unpack or count on a call.
struct Steps {
  Op shown;
  Input input;
  Op text;
  Rule rule;
  Op ground;
  Returns returns;
  std::uint8_t writes;     // 0 for none, else i + 1 for kLastValueMembers[i]
  std::uint8_t shown_at;   // where the shown value's constants start in the pool
  std::uint8_t text_at;    // the text's
  std::uint8_t colour_at;  // the thresholds', the ground's after them
};

constexpr std::uint8_t last_value_number(FLOAT64 Last::*writes) {
  for (std::size_t i = 0; i < std::size(kLastValueMembers); ++i) {
    if (writes == kLastValueMembers[i]) return static_cast<std::uint8_t>(i + 1);
  }
  return 0;
}

constexpr bool has_thresholds(Rule rule) { return rule != Rule::kNone && rule != Rule::kStall; }

constexpr std::size_t constant_count(const Readout& row) {
  return constants_of(row.shown.op) + constants_of(row.text.op) +
         (has_thresholds(row.colour.rule) ? 2 : 0) +
         (row.colour.rule == Rule::kClearance ? constants_of(row.colour.ground.op) : 0);
}

// Writes the row's constants to out, from n on, in the order the steps take them.
constexpr void append_constants(const Readout& row, FLOAT64* out, std::size_t& n) {
  const auto take = [&](const Conversion& c) {
    const FLOAT64 all[] = {c.a, c.b, c.c};
    for (std::size_t i = 0; i < constants_of(c.op); ++i) out[n++] = all[i];
  };
  take(row.shown);
  take(row.text);
  if (has_thresholds(row.colour.rule)) {
    out[n++] = row.colour.red;
    out[n++] = row.colour.yellow;
  }
  if (row.colour.rule == Rule::kClearance) take(row.colour.ground);
}

constexpr Steps steps_of(const Readout& row, std::uint8_t constants) {
  const auto text_at = static_cast<std::uint8_t>(constants + constants_of(row.shown.op));
  const auto colour_at = static_cast<std::uint8_t>(text_at + constants_of(row.text.op));
  return {row.shown.op,
          row.shown.input,
          row.text.op,
          row.colour.rule,
          row.colour.ground.op,
          row.returns,
          last_value_number(row.writes),
          constants,
          text_at,
          colour_at};
}

// The steps every readout of a format runs, with that format's writer inlined (frame/text.h).
// On 32-bit x86 the steps come in a register and the element on the stack, as the host passes
// it to the callback, so that each generated callback is a jump to here: ten bytes each rather
// than thirty, for seventy callbacks.
#if defined(__i386__)
#define STEPS_CALL __attribute__((regparm(1))) GAUGE_CALL
#else
#define STEPS_CALL GAUGE_CALL
#endif
template <std::uint8_t Format>
FLOAT64 STEPS_CALL run_readout(const Steps* steps, ELEMENT_STRING* element);

// The stall icon's callback: stores the stall flag that the AoA readout's colour follows.
FLOAT64 GAUGE_CALL stall_icon_update(ELEMENT_ICON* icon);

}  // namespace corvane
