// One steady moment of a flight, as host variable values: what the benchmarks and the cost
// tests feed every gauge so that each readout formats a realistic value.

#pragma once

#include <cstdint>

#include "host/core/core.h"

namespace bench {

struct VariableValue {
  std::uint32_t token;
  double value;
};

// A piston fighter climbing through 4900 ft in a gentle right turn, 250 kt true airspeed.
constexpr VariableValue kCruise[] = {
    {GROUND_ALTITUDE, 200 * 256.0},
    {CLOCK_HOUR, 14},
    {CLOCK_MINUTE, 37},
    {CLOCK_SECOND, 12},
    {61, 250},      // true airspeed, knots
    {64, 7400},     // Mach number, raw
    {65, 2080},     // vertical speed, 1/256 m/s
    {67, 0},        // stall warning
    {73, 1500},     // altitude, metres
    {78, -4.5},     // pitch, degrees
    {80, 15.2},     // bank, degrees
    {84, 271.6},    // heading, degrees
    {341, 12.5},    // a temperature, degrees Celsius
    {342, 16210},   // barometric setting
    {351, 640},     // load factor, raw
    {357, 250},     // gun rounds
    {358, 120},     // cannon rounds
    {385, 21.5},    // auxiliary fuel, US gallons
    {386, 96.2},    // main fuel, US gallons
    {390, 2450},    // engine speed, rpm
    {391, 2010},    // manifold pressure, raw
    {402, 660000},  // engine power, ft-lb/s
    {404, 1410},    // torque
    {409, 0},       // emergency power time
    {415, 850},     // cylinder head temperature, Rankine
    {416, 640},     // oil temperature, Rankine
    {417, 1320},    // a temperature, Rankine
    {418, 8300},    // oil pressure, lb/ft2
    {421, 380},     // fuel flow
    {567, 1700},    // exhaust gas temperature, Rankine
    {626, 0},
    {627, 0},
    {630, 812.5},
    {633, 0},
    {638, 1480},  // fuel flow, lb/h (upper engine)
    {657, 1520},  // fuel flow, lb/h (lower engine)
    {700, 3},
    {702, 0},
    {703, 0.61},    // propeller pitch, radians
    {732, 432000},  // hydraulic pressure, lb/ft2
    {753, 27.8},    // battery volts
    {782, 0.052},   // elevator, radians
    {783, -0.011},  // trim, radians
    {784, 0.034},   // ailerons, radians
    {789, 0.061},   // angle of attack, radians
    {790, -0.004},  // sideslip, radians
    {791, 4200},    // fuel quantity, lb
    {795, 0.262},   // centre of gravity, fraction
    {135, 15100},
    {136, 15565},
    {170, 14950},
    {171, 15401},  // turbine speeds, raw
};

// Word 175 of the host data block: indicated airspeed in 0.009 mph units (about 262 mph).
constexpr std::int32_t kIndicatedAirspeedWord = 29100;

inline void set_cruise(gaugehost::Host& host) {
  for (const VariableValue& v : kCruise) host.set_var(v.token, v.value);
  host.set_word(175, kIndicatedAirspeedWord);
}

}  // namespace bench
