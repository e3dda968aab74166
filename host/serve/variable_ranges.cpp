// The span a slider of each host variable covers, from what the variable means and the unit the
// host gives it in: a flight's values with room to spare, and a step that moves a readout by
// about its last digit.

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
  {"TICK18",                    {0, 1000000, 1}},       // ticks: about 15 hours
  {"GROUND_ALTITUDE",           {-128000, 2304000, 256}},  // 1/256 m: -500 m to 9000 m
  {"CLOCK_HOUR",                {0, 23, 1}},
  {"CLOCK_MINUTE",              {0, 59, 1}},
  {"CLOCK_SECOND",              {0, 59, 1}},
  {"TRUE_AIRSPEED",             {0, 1000, 1}},          // kt
  {"MACH",                      {0, 61440, 20}},        // 1/20480: Mach 0 to 3
  {"VERTICAL_SPEED",            {-25600, 25600, 1}},    // 1/256 m/s: 100 m/s either way
  {"STALL_WARNING",             {0, 1, 1}},
  {"ALTITUDE",                  {-500, 20000, 1}},      // m
  {"PITCH",                     {-90, 90, 0.1}},        // deg
  {"BANK",                      {-180, 180, 0.1}},      // deg
  {"HEADING",                   {0, 360, 0.1}},         // deg
  {"ENGINE1_N2",                {0, 19661, 1}},         // 1/16384 of 100 %: to 120 %
  {"ENGINE1_N1",                {0, 19661, 1}},
  {"ENGINE2_N2",                {0, 19661, 1}},
  {"ENGINE2_N1",                {0, 19661, 1}},
  {"OUTSIDE_AIR_TEMPERATURE",   {-60, 60, 0.1}},        // degC
  {"ALTIMETER_SETTING",         {14400, 17600, 1}},     // 1/16 mbar: 900 to 1100 mbar
  {"LOAD_FACTOR",               {-3147, 6294, 1}},      // x 0.0015889 g: -5 g to 10 g
  {"GUN_ROUNDS",                {0, 2000, 1}},
  {"CANNON_ROUNDS",             {0, 500, 1}},
  {"FUEL_AUXILIARY",            {0, 200, 0.1}},         // US gal
  {"FUEL_MAIN",                 {0, 500, 0.1}},         // US gal
  {"ENGINE_RPM",                {0, 4000, 1}},
  {"MANIFOLD_PRESSURE",         {0, 4244, 1}},          // x 0.014139 inHg: to 60 inHg
  {"ENGINE_POWER",              {0, 1100000, 550}},     // ft lbf/s: to 2000 hp, 1 hp a step
  {"ENGINE_TORQUE",             {0, 10000, 1}},
  {"EMERGENCY_POWER_TIME",      {0, 600, 1}},
  {"CYLINDER_HEAD_TEMPERATURE", {400, 1200, 1}},        // degR: -60 F to 740 F
  {"OIL_TEMPERATURE",           {400, 800, 1}},         // degR
  {"RADIATOR_TEMPERATURE",      {400, 800, 1}},         // degR
  {"OIL_PRESSURE",              {0, 21600, 1}},         // lbf/ft2: to 150 psi
  {"FUEL_FLOW",                 {0, 1200, 1}},          // 1/6 US gal/h: to 200 US gal/h
  {"EXHAUST_GAS_TEMPERATURE",   {400, 2400, 1}},        // degR
  {"FAN_SPEED_1",               {0, 10000, 1}},
  {"FAN_SPEED_2",               {0, 10000, 1}},
  {"EXHAUST_GAS_SHOWN",         {0, 10000, 1}},
  {"JET_THRUST",                {0, 50000, 10}},        // lb
  {"ENGINE1_FUEL_FLOW",         {0, 20000, 10}},        // lb/h
  {"ENGINE2_FUEL_FLOW",         {0, 20000, 10}},        // lb/h
  {"TAG_VALUE",                 {-10000, 10000, 1}},
  {"THRUST",                    {0, 10000, 1}},         // lbf
  {"PROPELLER_ANGLE",           {0, 1.2, 0.001}},       // rad
  {"HYDRAULIC_PRESSURE",        {0, 432000, 144}},      // lbf/ft2: to 3000 psi, 1 psi a step
  {"BATTERY_VOLTAGE",           {0, 30, 0.1}},          // V
  {"ELEVATOR",                  {-0.5, 0.5, 0.001}},    // rad
  {"ELEVATOR_TRIM",             {-0.5, 0.5, 0.001}},    // rad
  {"AILERONS",                  {-0.5, 0.5, 0.001}},    // rad
  {"ANGLE_OF_ATTACK",           {-0.5, 0.5, 0.001}},    // rad
  {"SIDESLIP",                  {-0.5, 0.5, 0.001}},    // rad
  {"FUEL_QUANTITY",             {0, 20000, 1}},         // lb
  {"CENTRE_OF_GRAVITY",         {0, 1, 0.001}},         // a fraction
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
VariableRange word175_range() { return {0, 66667, 1}; }

}  // namespace gaugehost::serve
