#include "chart_axes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gaugehost {

namespace {

// The tick spacing of 1, 2 or 5 times a power of ten at or above raw (raw > 0).
double nice_step(double raw) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  return (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0) * magnitude;
}

// Decimals that tell ticks of this spacing apart.
int decimals_for(double step) {
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 12);
}

void add_ticks(Axis& axis) {
  const int decimals = decimals_for(axis.step);
  const double first = std::ceil(axis.min / axis.step - 1e-9);
  for (int k = 0; k < 32; ++k) {
    double v = (first + k) * axis.step;
    if (v > axis.max + axis.step * 1e-9) break;
    if (std::fabs(v) < axis.step * 1e-6) v = 0;  // no "-0.00" from rounding
    axis.ticks.push_back(v);
    axis.labels.push_back(fixed(v, decimals));
  }
}

}  // namespace

std::string fixed(double v, int decimals) {
  char text[128];
  const auto result =
      std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "?";
  return std::string(text, result.ptr);
}

Axis value_axis(double lo, double hi) {
  if (hi < lo) {  // no values at all
    lo = 0;
    hi = 1;
  }
  if (hi - lo <= std::max(std::fabs(lo), std::fabs(hi)) * 1e-9) {  // a level line
    const double pad = lo == 0 ? 1.0 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  // A little room, so that no line runs along the frame, but none below zero for what never
  // goes below it (a speed at rest stays on the bottom of its panel).
  const double room = (hi - lo) * 0.01;
  lo = lo >= 0 ? std::max(0.0, lo - room) : lo - room;
  hi = hi <= 0 ? std::min(0.0, hi + room) : hi + room;
  Axis axis;
  axis.step = nice_step((hi - lo) / 4);
  axis.min = std::floor(lo / axis.step) * axis.step;
  axis.max = std::ceil(hi / axis.step) * axis.step;
  add_ticks(axis);
  return axis;
}

Axis index_axis(double lo, double hi) {
  if (hi < lo) {
    lo = 0;
    hi = 10;
  } else if (hi == lo) {
    lo -= 1;
    hi += 1;
  }
  Axis axis;
  axis.min = lo;
  axis.max = hi;
  axis.step = std::max(1.0, nice_step((hi - lo) / 8));
  add_ticks(axis);
  return axis;
}

}  // namespace gaugehost
