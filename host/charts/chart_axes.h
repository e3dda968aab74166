// Axes of a chart: ranges that take in the values, ticks at 1, 2 or 5 times a power of ten, and
// their labels, in the C locale whatever the process's locale.

#pragma once

#include <string>
#include <vector>

namespace gaugehost {

struct Axis {
  double min = 0;
  double max = 1;
  double step = 1;
  std::vector<double> ticks;
  std::vector<std::string> labels;
};

// A value axis: from a tick at or below lo to one at or above hi, with two to six intervals
// between; hi < lo means there are no values.
Axis value_axis(double lo, double hi);

// The index axis: exactly the recorded range, ticked in whole rows.
Axis index_axis(double lo, double hi);

// v with that many decimals, as "%.*f" in the C locale.
std::string fixed(double v, int decimals);

}  // namespace gaugehost
