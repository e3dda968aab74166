// Every host variable the three modules read: its token, its name, what it holds and in which
// unit the host gives it. The list is the one place a token is named; the modules take their
// tokens from it, and the preview host takes from it the names that scenario scripts may use and
// the table of host variables in docs/scenario-language.md.
//
// Units are those the modules' conversions assume (corvane's readouts, brindel's and tessory's
// callbacks). Attitude follows the host's signs: the Pitch readout shows token 78 with its sign
// reversed, and the Roll readout's rate has the opposite sign to the change of token 80, so the
// host's pitch is positive nose down and its bank positive left wing down.
//
// Not a token: the host data block's word 175, the indicated airspeed in units of 0.009 mph,
// which the IAS readouts read (frame/gauge_api.h, GAUGE_IMPORT_DATA_BLOCK).

#pragma once

#include <cstdint>
#include <string_view>

#include "frame/gauge_api.h"

// NAMED(NAME, "meaning", "unit"): a token the interface header names itself (TICK18, ...).
// VAR(NAME, token, "meaning", "unit"): a token of our own, named here.
// clang-format off
#define GAUGE_HOST_VARIABLES(NAMED, VAR)                                                            \
  NAMED(TICK18,                      "tick counter, 18 a second",                   "ticks")       \
  NAMED(GROUND_ALTITUDE,             "ground elevation",                            "1/256 m")     \
  NAMED(CLOCK_HOUR,                  "simulator clock: hour",                       "h")           \
  NAMED(CLOCK_MINUTE,                "simulator clock: minute",                     "min")         \
  NAMED(CLOCK_SECOND,                "simulator clock: second",                     "s")           \
  VAR(TRUE_AIRSPEED,            61,  "true airspeed",                               "kt")          \
  VAR(MACH,                     64,  "Mach number",                                 "1/20480")     \
  VAR(VERTICAL_SPEED,           65,  "vertical speed, up positive",                 "1/256 m/s")   \
  VAR(STALL_WARNING,            67,  "stall warning, nonzero while it sounds",      "flag")        \
  VAR(ALTITUDE,                 73,  "altitude above mean sea level",               "m")           \
  VAR(PITCH,                    78,  "pitch, nose down positive",                   "deg")         \
  VAR(BANK,                     80,  "bank, left wing down positive",               "deg")         \
  VAR(HEADING,                  84,  "heading",                                     "deg")         \
  VAR(ENGINE1_N2,               135, "engine 1 second turbine speed",               "1/16384 of 100 %") \
  VAR(ENGINE1_N1,               136, "engine 1 first turbine speed",                "1/16384 of 100 %") \
  VAR(ENGINE2_N2,               170, "engine 2 second turbine speed",               "1/16384 of 100 %") \
  VAR(ENGINE2_N1,               171, "engine 2 first turbine speed",                "1/16384 of 100 %") \
  VAR(OUTSIDE_AIR_TEMPERATURE,  341, "outside air temperature",                     "degC")        \
  VAR(ALTIMETER_SETTING,        342, "barometric setting of the altimeter",         "1/16 mbar")   \
  VAR(LOAD_FACTOR,              351, "load factor; x 0.0015889 is g on the panels", "host units")  \
  VAR(GUN_ROUNDS,               357, "gun rounds left",                             "rounds")      \
  VAR(CANNON_ROUNDS,            358, "cannon rounds left",                          "rounds")      \
  VAR(FUEL_AUXILIARY,           385, "auxiliary fuel quantity",                     "US gal")      \
  VAR(FUEL_MAIN,                386, "main fuel quantity",                          "US gal")      \
  VAR(ENGINE_RPM,               390, "engine speed",                                "rpm")         \
  VAR(MANIFOLD_PRESSURE,        391, "manifold pressure; x 0.014139 is inHg",       "host units")  \
  VAR(ENGINE_POWER,             402, "engine power",                                "ft lbf/s")    \
  VAR(ENGINE_TORQUE,            404, "engine torque, shown as given",               "host units")  \
  VAR(EMERGENCY_POWER_TIME,     409, "emergency power time, shown as given",        "host units")  \
  VAR(CYLINDER_HEAD_TEMPERATURE,415, "cylinder head temperature",                   "degR")        \
  VAR(OIL_TEMPERATURE,          416, "oil temperature",                             "degR")        \
  VAR(RADIATOR_TEMPERATURE,     417, "radiator outlet temperature",                 "degR")        \
  VAR(OIL_PRESSURE,             418, "oil pressure",                                "lbf/ft2")     \
  VAR(FUEL_FLOW,                421, "fuel flow; a sixth of it is US gal/h",        "1/6 US gal/h") \
  VAR(EXHAUST_GAS_TEMPERATURE,  567, "exhaust gas temperature",                     "degR")        \
  VAR(FAN_SPEED_1,              626, "jet fan speed 1, shown as given",             "host units")  \
  VAR(FAN_SPEED_2,              627, "jet fan speed 2, shown as given",             "host units")  \
  VAR(EXHAUST_GAS_SHOWN,        630, "exhaust gas temperature as shown on gr, gb, ru", "host units") \
  VAR(JET_THRUST,               633, "jet thrust",                                  "lb")          \
  VAR(ENGINE1_FUEL_FLOW,        638, "engine 1 fuel flow",                          "lb/h")        \
  VAR(ENGINE2_FUEL_FLOW,        657, "engine 2 fuel flow",                          "lb/h")        \
  VAR(TAG_VALUE,                700, "value shown beside the unit tag, as given",   "host units")  \
  VAR(THRUST,                   702, "propeller thrust",                            "lbf")         \
  VAR(PROPELLER_ANGLE,          703, "propeller blade angle",                       "rad")         \
  VAR(HYDRAULIC_PRESSURE,       732, "hydraulic pressure",                          "lbf/ft2")     \
  VAR(BATTERY_VOLTAGE,          753, "battery voltage",                             "V")           \
  VAR(ELEVATOR,                 782, "elevator deflection",                         "rad")         \
  VAR(ELEVATOR_TRIM,            783, "elevator trim",                               "rad")         \
  VAR(AILERONS,                 784, "aileron deflection",                          "rad")         \
  VAR(ANGLE_OF_ATTACK,          789, "angle of attack",                             "rad")         \
  VAR(SIDESLIP,                 790, "sideslip angle",                              "rad")         \
  VAR(FUEL_QUANTITY,            791, "fuel quantity",                               "lb")          \
  VAR(CENTRE_OF_GRAVITY,        795, "centre of gravity, a fraction",               "1")
// clang-format on

// The host runs this many update cycles a second, and TICK18 counts them: every time a module,
// a flight or the workbench turns into updates is this count of seconds.
inline constexpr int kUpdatesPerSecond = 18;

// The tokens of our own, as constants: host_var::ALTITUDE is 73.
namespace host_var {
#define GAUGE_HOST_VARIABLE_NAMED(name, meaning, unit)
#define GAUGE_HOST_VARIABLE_VAR(name, token, meaning, unit) inline constexpr uint32_t name = token;
GAUGE_HOST_VARIABLES(GAUGE_HOST_VARIABLE_NAMED, GAUGE_HOST_VARIABLE_VAR)
#undef GAUGE_HOST_VARIABLE_NAMED
#undef GAUGE_HOST_VARIABLE_VAR
}  // namespace host_var

struct GaugeHostVariable {
  uint32_t token;
  const char* name;  // as a scenario script writes it: "ALTITUDE"
  const char* meaning;
  const char* unit;
};

// Every row of the list, in its order.
inline constexpr GaugeHostVariable kGaugeHostVariables[] = {
#define GAUGE_HOST_VARIABLE_NAMED(name, meaning, unit) {name, #name, meaning, unit},
#define GAUGE_HOST_VARIABLE_VAR(name, token, meaning, unit) {token, #name, meaning, unit},
    GAUGE_HOST_VARIABLES(GAUGE_HOST_VARIABLE_NAMED, GAUGE_HOST_VARIABLE_VAR)
#undef GAUGE_HOST_VARIABLE_NAMED
#undef GAUGE_HOST_VARIABLE_VAR
};

// The row of a token, or null.
constexpr const GaugeHostVariable* gauge_host_variable(uint32_t token) {
  for (const GaugeHostVariable& v : kGaugeHostVariables) {
    if (v.token == token) return &v;
  }
  return nullptr;
}

// The row of a name, or null.
constexpr const GaugeHostVariable* gauge_host_variable(std::string_view name) {
  for (const GaugeHostVariable& v : kGaugeHostVariables) {
    if (name == v.name) return &v;
  }
  return nullptr;
}

namespace host_var_detail {
constexpr bool tokens_unique() {
  for (const GaugeHostVariable& a : kGaugeHostVariables) {
    for (const GaugeHostVariable& b : kGaugeHostVariables) {
      if (&a != &b && (a.token == b.token || std::string_view(a.name) == b.name)) return false;
    }
  }
  return true;
}
}  // namespace host_var_detail
static_assert(host_var_detail::tokens_unique(), "every token and every name once");
