// The span a slider of each host variable covers, from what the variable means and the unit the
// host gives it in: a flight's values with room to spare, and a step that moves a readout by
// about its last digit. And the decimals a value is shown with: enough to tell a change of the
// last digit of the readouts that show it (feet to 1, degrees to 0.1, g to 0.01), and no more.

#include <cstring>

#include "routes.h"

namespace gaugehost::serve {
namespace {

struct NamedRange {
  const char* name;
  VariableRange range;
};

// clang-format off
constexpr NamedRange kRanges[] = {
  // name                     {min, max, step, decimals}
  {"TICK18",                   {0, 1000000, 1, 0}},         // ticks: about 15 hours
  {"GROUND_ALTITUDE",          {-128000, 2304000, 256, 0}}, // 1/256 m: -500 m to 9000 m
  {"CLOCK_HOUR",               {0, 23, 1, 0}},
  {"CLOCK_MINUTE",             {0, 59, 1, 0}},
  {"CLOCK_SECOND",             {0, 59, 1, 0}},
  {"TRUE_AIRSPEED",            {0, 1000, 0.1, 2}},          // kt: 0.01 kt tells 0.1 mph
  {"MACH",                     {0, 61440, 20, 0}},          // 1/20480: Mach 0 to 3
  {"VERTICAL_SPEED",           {-25600, 25600, 1, 0}},      // 1/256 m/s: 100 m/s either way
  {"STALL_WARNING",            {0, 1, 1, 0}},
  {"ALTITUDE",                 {-500, 20000, 1, 1}},        // m: 0.1 m tells a foot
  {"PITCH",                    {-90, 90, 0.1, 1}},          // deg
  {"BANK",                     {-180, 180, 0.1, 1}},        // deg
  {"HEADING",                  {0, 360, 1, 0}},             // deg: shown whole
  {"ENGINE1_N2",               {0, 19661, 1, 0}},           // 1/16384 of 100 %: to 120 %
  {"ENGINE1_N1",               {0, 19661, 1, 0}},
  {"ENGINE2_N2",               {0, 19661, 1, 0}},
  {"ENGINE2_N1",               {0, 19661, 1, 0}},
  {"OUTSIDE_AIR_TEMPERATURE",  {-60, 60, 0.1, 1}},          // degC
  {"ALTIMETER_SETTING",        {14400, 17600, 1, 0}},       // 1/16 mbar: 900 to 1100 mbar
  {"LOAD_FACTOR",              {-3147, 6294, 1, 0}},        // x 0.0015889 g: -5 g to 10 g
  {"GUN_ROUNDS",               {0, 2000, 1, 0}},
  {"CANNON_ROUNDS",            {0, 500, 1, 0}},
  {"FUEL_AUXILIARY",           {0, 200, 0.1, 1}},           // US gal
  {"FUEL_MAIN",                {0, 500, 0.1, 1}},           // US gal
  {"ENGINE_RPM",               {0, 4000, 1, 0}},
  {"MANIFOLD_PRESSURE",        {0, 4244, 1, 0}},            // x 0.014139 inHg: to 60 inHg
  {"ENGINE_POWER",             {0, 1100000, 550, 0}},       // ft lbf/s: to 2000 hp, 1 a step
  {"ENGINE_TORQUE",            {0, 10000, 1, 0}},
  {"EMERGENCY_POWER_TIME",     {0, 600, 1, 0}},
  {"CYLINDER_HEAD_TEMPERATURE",{400, 1200, 1, 0}},          // degR: -60 F to 740 F
  {"OIL_TEMPERATURE",          {400, 800, 1, 0}},           // degR
  {"RADIATOR_TEMPERATURE",     {400, 800, 1, 0}},           // degR
  {"OIL_PRESSURE",             {0, 21600, 1, 0}},           // lbf/ft2: to 150 psi
  {"FUEL_FLOW",                {0, 1200, 1, 2}},            // 1/6 US gal/h: to 200 US gal/h
  {"EXHAUST_GAS_TEMPERATURE",  {400, 2400, 1, 0}},          // degR
  {"FAN_SPEED_1",              {0, 120, 0.1, 1}},           // shown as given, to 0.1
  {"FAN_SPEED_2",              {0, 120, 0.1, 1}},
  {"EXHAUST_GAS_SHOWN",        {-60, 1200, 0.1, 2}},        // degC as shown, to 0.01
  {"JET_THRUST",               {0, 50000, 10, 0}},          // lb
  {"ENGINE1_FUEL_FLOW",        {0, 20000, 10, 2}},          // lb/h
  {"ENGINE2_FUEL_FLOW",        {0, 20000, 10, 2}},          // lb/h
  {"TAG_VALUE",                {-10000, 10000, 1, 0}},
  {"THRUST",                   {0, 10000, 1, 0}},           // lbf
  {"PROPELLER_ANGLE",          {0, 1.2, 0.001, 3}},         // rad
  {"HYDRAULIC_PRESSURE",       {0, 432000, 144, 0}},        // lbf/ft2: to 3000 psi, 1 a step
  {"BATTERY_VOLTAGE",          {0, 30, 0.1, 1}},            // V
  {"ELEVATOR",                 {-0.5, 0.5, 0.001, 3}},      // rad: 0.001 rad tells 0.1 deg
  {"ELEVATOR_TRIM",            {-0.5, 0.5, 0.001, 4}},      // rad: shown to 0.01 deg
  {"AILERONS",                 {-0.5, 0.5, 0.001, 3}},      // rad
  {"ANGLE_OF_ATTACK",          {-0.5, 0.5, 0.001, 3}},      // rad
  {"SIDESLIP",                 {-0.5, 0.5, 0.001, 3}},      // rad
  {"FUEL_QUANTITY",            {0, 20000, 1, 0}},           // lb
  {"CENTRE_OF_GRAVITY",        {0, 1, 0.001, 3}},           // a fraction, shown in % to 0.1
};
// clang-format on

}  // namespace

std::optional<VariableRange> variable_range(const std::string& name) {
  for (const NamedRange& r : kRanges) {
    if (name == r.name) return r.range;
  }
  return std::nullopt;
}

// Word 175, the indicated airspeed in units of 0.009 mph: to 600 mph.
VariableRange word175_range() { return {0, 66667, 1, 0}; }

}  // namespace gaugehost::serve
