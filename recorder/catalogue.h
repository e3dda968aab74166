// corvane's readout catalogue: one row per readout, giving what it reads, how it converts, shows
// and colours the value, what it stores for the data log and what it returns.
//
// Sections: the US panel's readouts (those all five panels share among them); the readouts of the
// metric, British, Russian and US Navy panels; the nine single readout gauges. Row fields are
// explained in recorder/readout.h; tokens are named as frame/host_variables.h lists them.
// Conversion constants are written out per readout and used exactly, even where two readouts
// convert the same units.
//
// The row counter, Roll and Turn readouts of the grid are not rows: they keep state of their own
// (recorder/data_log.h, recorder/rates.h).

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "frame/host_variables.h"
#include "recorder/readout.h"

namespace corvane {

// The gauges, in the order Linkage lists them.
extern GAUGEHDR us_gauge, gr_gauge, gb_gauge, ru_gauge, kt_gauge;
extern GAUGEHDR airspeed_gauge, radar_alt_gauge, gun_ammo_gauge, cannon_ammo_gauge, gforce_gauge,
    mach_gauge, cg_pct_gauge, hp_gauge, elevator_gauge;

// clang-format off

// ---- US panel ----------------------------------------------------------------------------------
//
// Records of the US panel; the metric, British, Russian and US Navy panels list those that stand
// on them too. Units: knots to miles per hour (MPH); metres to feet (Ft) with the ground
// elevation in 1/256 metre to feet (3.28084 / 256); radians to degrees, by factors that differ
// from readout to readout; Rankine to Fahrenheit (minus 459.7); Celsius to Fahrenheit (5, 6);
// pounds per square foot to psi (Oil P, Hyd, a little under 1/144); foot-pounds per second to
// horsepower (Hp); 1/256 metre per second to feet per minute (Fpm); 1/16 millibar to inches of
// mercury (inHg); the data block's airspeed word to miles per hour (IAS). Gph is a sixth of the
// host's fuel flow; Pitch shows the host's pitch with its sign reversed.

// readout                      position    tokens                                       shown value                format    colour                                      writes             returns  record of
constexpr Readout kGal       = {grid(1, 2), {host_var::FUEL_MAIN, 0, 0},                 as_is,                     "%5.1f",  no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kAux       = {grid(1, 3), {host_var::FUEL_AUXILIARY, 0, 0},            as_is,                     "%5.1f",  no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kGph       = {grid(1, 4), {host_var::FUEL_FLOW, 0, 0},                 times(0.1666667),          "%5.2f",  no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kWepT      = {grid(1, 5), {host_var::EMERGENCY_POWER_TIME, 0, 0},      as_is,                     "%5d",    no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kCgPercent = {grid(1, 6), {host_var::CENTRE_OF_GRAVITY, 0, 0},         times(100),                "%5.1f",  no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kFt        = {grid(2, 1), {host_var::ALTITUDE, GROUND_ALTITUDE, 0},    times(3.28084),            "%5d",    clearance(times(0.01281578125), 500, 3000), &Last::altitude,   shown,   &us_gauge};
constexpr Readout kMph       = {grid(2, 2), {host_var::TRUE_AIRSPEED, 0, 0},             times(1.150779),           "%5.1f",  above(500, 300),                            &Last::tas,        shown,   &us_gauge};
constexpr Readout kIas       = {grid(2, 3), {host_var::TRUE_AIRSPEED, 0, 0},             word175(times(0.009)),     "%5.1f",  above(500, 300),                            &Last::ias,        shown,   &us_gauge};
constexpr Readout kHdg       = {grid(2, 4), {host_var::HEADING, 0, 0},                   as_is,                     "%5d",    no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kBank      = {grid(2, 5), {host_var::BANK, 0, 0},                      as_is,                     "%5.1f",  no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kPitch     = {grid(2, 6), {host_var::PITCH, 0, 0},                     negated,                   "%5.1f",  no_colour,                                  &Last::pitch,      shown,   &us_gauge};
constexpr Readout kGs        = {grid(3, 1), {host_var::LOAD_FACTOR, 0, 0},               times(0.0015889),          "%5.2f",  beyond(8, 3),                               &Last::g,          shown,   &us_gauge};
constexpr Readout kMach      = {grid(3, 2), {host_var::MACH, 0, 0},                      times(0.00004883),         "%5.3f",  no_colour,                                  &Last::mach,       shown,   &us_gauge};
constexpr Readout kFpm       = {grid(3, 5), {host_var::VERTICAL_SPEED, 0, 0},            times(0.76894453125),      "%5.1f",  no_colour,                                  &Last::climb,      shown,   &us_gauge};
constexpr Readout kAoA       = {grid(3, 6), {host_var::ANGLE_OF_ATTACK, 0, 0},           times_over(180, 3.141592), "%5.1f",  stall,                                      &Last::aoa,        raw,     &us_gauge};
constexpr Readout kRpm       = {grid(4, 1), {host_var::ENGINE_RPM, 0, 0},                as_is,                     "%5d",    no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kHp        = {grid(4, 2), {host_var::ENGINE_POWER, 0, 0},              times(0.0018182),          "%5d",    no_colour,                                  &Last::horsepower, shown,   &us_gauge};
constexpr Readout kTorq      = {grid(4, 3), {host_var::ENGINE_TORQUE, 0, 0},             as_is,                     "%5d",    no_colour,                                  &Last::torque,     raw,     &us_gauge};
constexpr Readout kProp      = {grid(4, 4), {host_var::PROPELLER_ANGLE, 0, 0},           times(57.2519),            "%5.1f",  no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kThrst     = {grid(4, 5), {host_var::THRUST, 0, 0},                    as_is,                     "%5d",    no_colour,                                  &Last::thrust,     raw,     &us_gauge};
constexpr Readout kBeta      = {grid(4, 6), {host_var::SIDESLIP, 0, 0},                  times_over(180, 3.141592), "%5.1f",  no_colour,                                  &Last::beta,       raw,     &us_gauge};
constexpr Readout kMpsi      = {grid(5, 1), {host_var::MANIFOLD_PRESSURE, 0, 0},         times(0.014139),           "%5.1f",  no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kTrim      = {grid(5, 2), {host_var::ELEVATOR_TRIM, 0, 0},             times(57.29579143313326),  "%5.2f",  no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kElev      = {grid(5, 3), {host_var::ELEVATOR, 0, 0},                  times(57.29578),           "%5.1f",  no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kAilrn     = {grid(5, 4), {host_var::AILERONS, 0, 0},                  times(57.29578),           "%5.1f",  no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kInHg      = {grid(5, 5), {host_var::ALTIMETER_SETTING, 0, 0},         times(0.001845624375),     "%5.1f",  no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kOutsideF  = {grid(5, 6), {host_var::OUTSIDE_AIR_TEMPERATURE, 0, 0},   times_plus(1.8, 32),       "%4.1fF", no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kRot       = {grid(6, 1), {host_var::RADIATOR_TEMPERATURE, 0, 0},      minus(459.7),              "%4dF",   no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kCht       = {grid(6, 2), {host_var::CYLINDER_HEAD_TEMPERATURE, 0, 0}, minus(459.7),              "%4dF",   no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kOilT      = {grid(6, 3), {host_var::OIL_TEMPERATURE, 0, 0},           minus(459.7),              "%4dF",   no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kOilP      = {grid(6, 4), {host_var::OIL_PRESSURE, 0, 0},              times(0.006944444),        "%5d",    no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kHyd       = {grid(6, 5), {host_var::HYDRAULIC_PRESSURE, 0, 0},        times(0.006944444),        "%5d",    no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kBat       = {grid(6, 6), {host_var::BATTERY_VOLTAGE, 0, 0},           as_is,                     "%5.1f",  no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kCn1       = {grid(7, 1), {host_var::FAN_SPEED_1, 0, 0},               as_is,                     "%5.1f",  no_colour,                                  &Last::cn1,        raw,     &us_gauge};
constexpr Readout kCn2       = {grid(7, 2), {host_var::FAN_SPEED_2, 0, 0},               as_is,                     "%5.1f",  no_colour,                                  &Last::cn2,        raw,     &us_gauge};
constexpr Readout kLbT       = {grid(7, 3), {host_var::JET_THRUST, 0, 0},                as_is,                     "%5d",    no_colour,                                  &Last::lbt,        raw,     &us_gauge};
constexpr Readout kPph       = {grid(7, 4), {host_var::ENGINE1_FUEL_FLOW, 0, 0},         as_is,                     "%5.2f",  no_colour,                                  nullptr,           raw,     &us_gauge};
constexpr Readout kEgt       = {grid(7, 5), {host_var::EXHAUST_GAS_TEMPERATURE, 0, 0},   minus(459.7),              "%4dF",   no_colour,                                  nullptr,           shown,   &us_gauge};
constexpr Readout kBesideTag = {grid(7, 6), {host_var::TAG_VALUE, 0, 0},                 as_is,                     "%5d",    no_colour,                                  nullptr,           raw,     &us_gauge};

// ---- Metric, British, Russian and US Navy panels -----------------------------------------------
//
// Records shared by the metric and Russian panels (defined for the metric one), one own record at
// column 5 row 1 of each of the metric, British and Russian panels, the EGT record of the metric,
// British and Russian panels (defined for the US panel), and the US Navy panel's own Ktas and
// Kias. Units: US gallons to litres; 1/256 metre per second to metres per second; foot-pounds
// per second to kilowatts; pounds-force to newtons; knots to km/h; miles per hour to km/h; the
// data block's airspeed word to knots; pounds to kilograms. The metric ROT, CHT and Oil T show
// Celsius, c = (f - 32) * 5/9 of the Fahrenheit value f, and return f.

// readout                        position    tokens                                             shown value                            format    colour                           writes             returns  record of  text
constexpr Readout kLtr         = {grid(1, 2), {host_var::FUEL_MAIN, 0, 0},                       times(3.785412),                       "%5.1f",  no_colour,                       nullptr,           shown,   &gr_gauge};
constexpr Readout kMetricAux   = {grid(1, 3), {host_var::FUEL_AUXILIARY, 0, 0},                  times(3.785412),                       "%5.1f",  no_colour,                       nullptr,           shown,   &gr_gauge};
constexpr Readout kLtrPerHour  = {grid(1, 4), {host_var::FUEL_FLOW, 0, 0},                       times_times(0.1666667, 3.785412),      "%5.2f",  no_colour,                       nullptr,           shown,   &gr_gauge};
constexpr Readout kMetres      = {grid(2, 1), {host_var::ALTITUDE, GROUND_ALTITUDE, 0},          as_is,                                 "%5d",    clearance(over(256), 100, 1000), &Last::altitude,   shown,   &gr_gauge};
constexpr Readout kKmh         = {grid(2, 2), {host_var::TRUE_AIRSPEED, 0, 0},                   times(1.852),                          "%5.1f",  above(800, 500),                 &Last::tas,        shown,   &gr_gauge};
constexpr Readout kMetricIas   = {grid(2, 3), {host_var::TRUE_AIRSPEED, 0, 0},                   word175(times_times(0.009, 1.609344)), "%5.1f",  above(800, 500),                 &Last::ias,        shown,   &gr_gauge};
constexpr Readout kMps         = {grid(3, 5), {host_var::VERTICAL_SPEED, 0, 0},                  over(256),                             "%5.2f",  no_colour,                       &Last::climb,      shown,   &gr_gauge};
constexpr Readout kKw          = {grid(4, 2), {host_var::ENGINE_POWER, 0, 0},                    times(0.001355818),                    "%5d",    no_colour,                       &Last::horsepower, shown,   &gr_gauge};
constexpr Readout kMetricTorq  = {grid(4, 3), {host_var::ENGINE_POWER, host_var::ENGINE_RPM, 0}, torque(0.0018182, 5252, 1.35582),      "%5d",    no_colour,                       &Last::torque,     shown,   &gr_gauge};
constexpr Readout kMetricThrst = {grid(4, 5), {host_var::THRUST, 0, 0},                          times(4.448222),                       "%5d",    no_colour,                       &Last::thrust,     shown,   &gr_gauge};
constexpr Readout kMetricMmHg  = {grid(5, 5), {host_var::ALTIMETER_SETTING, 0, 0},               times(0.04687885625),                  "%5.1f",  no_colour,                       nullptr,           shown,   &gr_gauge};
constexpr Readout kOutsideC    = {grid(5, 6), {host_var::OUTSIDE_AIR_TEMPERATURE, 0, 0},         as_is,                                 "%4.1fC", no_colour,                       nullptr,           shown,   &gr_gauge};
constexpr Readout kMetricRot   = {grid(6, 1), {host_var::RADIATOR_TEMPERATURE, 0, 0},            minus(459.7),                          "%4dC",   no_colour,                       nullptr,           shown,   &gr_gauge, minus_times(32, 0.5555555555555556)};
constexpr Readout kMetricCht   = {grid(6, 2), {host_var::CYLINDER_HEAD_TEMPERATURE, 0, 0},       minus(459.7),                          "%4dC",   no_colour,                       nullptr,           shown,   &gr_gauge, minus_times(32, 0.5555555555555556)};
constexpr Readout kMetricOilT  = {grid(6, 3), {host_var::OIL_TEMPERATURE, 0, 0},                 minus(459.7),                          "%4dC",   no_colour,                       nullptr,           shown,   &gr_gauge, minus_times(32, 0.5555555555555556)};
constexpr Readout kNewtons     = {grid(7, 3), {host_var::JET_THRUST, 0, 0},                      times(4.448222),                       "%5d",    no_colour,                       &Last::lbt,        shown,   &gr_gauge};
constexpr Readout kMetricPph   = {grid(7, 4), {host_var::ENGINE1_FUEL_FLOW, 0, 0},               times(0.4535924),                      "%5.2f",  no_colour,                       nullptr,           shown,   &gr_gauge};

constexpr Readout kAta         = {grid(5, 1), {host_var::MANIFOLD_PRESSURE, 0, 0},               times(0.0004725414),                   "%5.1f",  no_colour,                       nullptr,           shown,   &gr_gauge};
constexpr Readout kBoost       = {grid(5, 1), {host_var::MANIFOLD_PRESSURE, 0, 0},               boost(0.014139, 29.92, 14.7),          "%5.1f",  no_colour,                       nullptr,           shown,   &gb_gauge};
constexpr Readout kRussianMmHg = {grid(5, 1), {host_var::MANIFOLD_PRESSURE, 0, 0},               times(0.3591315),                      "%5.1f",  no_colour,                       nullptr,           shown,   &ru_gauge};
constexpr Readout kEgt630      = {grid(7, 5), {host_var::EXHAUST_GAS_SHOWN, 0, 0},               as_is,                                 "%5.2f",  no_colour,                       nullptr,           shown,   &us_gauge};

constexpr Readout kKtas        = {grid(2, 2), {host_var::TRUE_AIRSPEED, 0, 0},                   as_is,                                 "%5.1f",  above(500, 300),                 nullptr,           shown,   &kt_gauge};
constexpr Readout kKias        = {grid(2, 3), {host_var::TRUE_AIRSPEED, 0, 0},                   word175(times(0.007820785799999999)),  "%5.1f",  above(500, 300),                 nullptr,           shown,   &kt_gauge};

// ---- Single readout gauges ---------------------------------------------------------------------
//
// Each gauge's own readout, at (0,0) of its 44 x 12 face, with factors, formats and thresholds of
// its own; none stores a value for the data log.

namespace single {
// gauge                         position  tokens                                    shown value                                  format   colour            writes   returns  record of
constexpr Readout kAirspeed   = {{0, 0},   {host_var::TRUE_AIRSPEED, 0, 0},          times(1.1517),                               "%5d",   above(500, 300),  nullptr, shown,   &airspeed_gauge};
constexpr Readout kRadarAlt   = {{0, 0},   {host_var::ALTITUDE, GROUND_ALTITUDE, 0}, times_minus_w_times(3.28084, 0.01281578125), "%5d",   below(500, 3000), nullptr, shown,   &radar_alt_gauge};
constexpr Readout kGunAmmo    = {{0, 0},   {host_var::GUN_ROUNDS, 0, 0},             as_is,                                       "%5d",   no_colour,        nullptr, shown,   &gun_ammo_gauge};
constexpr Readout kCannonAmmo = {{0, 0},   {host_var::CANNON_ROUNDS, 0, 0},          as_is,                                       "%5d",   no_colour,        nullptr, shown,   &cannon_ammo_gauge};
constexpr Readout kGforce     = {{0, 0},   {host_var::LOAD_FACTOR, 0, 0},            times(0.001652893),                          "%5.2f", beyond(9, 6),     nullptr, shown,   &gforce_gauge};
constexpr Readout kMach       = {{0, 0},   {host_var::MACH, 0, 0},                   times(0.0000472),                            "%5.3f", above(0.7, 0.5),  nullptr, shown,   &mach_gauge};
constexpr Readout kCgPct      = {{0, 0},   {host_var::CENTRE_OF_GRAVITY, 0, 0},      times(100),                                  "%5.1f", no_colour,        nullptr, shown,   &cg_pct_gauge};
constexpr Readout kHp         = {{0, 0},   {host_var::ENGINE_POWER, 0, 0},           times(0.0018182),                            "%5d",   no_colour,        nullptr, shown,   &hp_gauge};
constexpr Readout kElevator   = {{0, 0},   {host_var::ELEVATOR, 0, 0},               times(57.29578),                             "%5.1f", no_colour,        nullptr, shown,   &elevator_gauge};
}  // namespace single

// clang-format on

// ---- The constant pool and the generated callbacks ---------------------------------------------

// Every row, so that the constants of all of them stand in one pool.
constexpr const Readout* kCatalogue[] = {
    &kGal,
    &kAux,
    &kGph,
    &kWepT,
    &kCgPercent,
    &kFt,
    &kMph,
    &kIas,
    &kHdg,
    &kBank,
    &kPitch,
    &kGs,
    &kMach,
    &kFpm,
    &kAoA,
    &kRpm,
    &kHp,
    &kTorq,
    &kProp,
    &kThrst,
    &kBeta,
    &kMpsi,
    &kTrim,
    &kElev,
    &kAilrn,
    &kInHg,
    &kOutsideF,
    &kRot,
    &kCht,
    &kOilT,
    &kOilP,
    &kHyd,
    &kBat,
    &kCn1,
    &kCn2,
    &kLbT,
    &kPph,
    &kEgt,
    &kBesideTag,
    &kLtr,
    &kMetricAux,
    &kLtrPerHour,
    &kMetres,
    &kKmh,
    &kMetricIas,
    &kMps,
    &kKw,
    &kMetricTorq,
    &kMetricThrst,
    &kMetricMmHg,
    &kOutsideC,
    &kMetricRot,
    &kMetricCht,
    &kMetricOilT,
    &kNewtons,
    &kMetricPph,
    &kAta,
    &kBoost,
    &kRussianMmHg,
    &kEgt630,
    &kKtas,
    &kKias,
    &single::kAirspeed,
    &single::kRadarAlt,
    &single::kGunAmmo,
    &single::kCannonAmmo,
    &single::kGforce,
    &single::kMach,
    &single::kCgPct,
    &single::kHp,
    &single::kElevator,
};

// The pool is built row by row; a row whose constants already stand in it, in order, shares them.
struct PoolBuild {
  FLOAT64 values[5 * std::size(kCatalogue)];
  std::size_t size;
  std::size_t offset[std::size(kCatalogue)];
};

constexpr PoolBuild build_pool() {
  PoolBuild pool{};
  for (std::size_t r = 0; r < std::size(kCatalogue); ++r) {
    FLOAT64 own[5] = {};
    std::size_t count = 0;
    append_constants(*kCatalogue[r], own, count);
    std::size_t at = 0;
    while (at + count <= pool.size) {
      std::size_t i = 0;
      while (i < count && pool.values[at + i] == own[i]) ++i;
      if (i == count) break;
      ++at;
    }
    if (at + count > pool.size) {
      at = pool.size;
      for (std::size_t i = 0; i < count; ++i) pool.values[pool.size++] = own[i];
    }
    pool.offset[r] = at;
  }
  return pool;
}

constexpr PoolBuild kPoolBuild = build_pool();

constexpr std::array<FLOAT64, kPoolBuild.size> kConstants = [] {
  std::array<FLOAT64, kPoolBuild.size> pool{};
  for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = kPoolBuild.values[i];
  return pool;
}();
static_assert(kConstants.size() <= 256, "a row finds its constants by a byte");

namespace catalogue_detail {
// Not constexpr: reaching it stops the compile-time evaluation.
inline void row_missing_from_the_catalogue() {}
}  // namespace catalogue_detail

// Where a row's constants start in the pool.
constexpr std::uint8_t constants_offset(const Readout& row) {
  for (std::size_t r = 0; r < std::size(kCatalogue); ++r) {
    if (kCatalogue[r] == &row) return static_cast<std::uint8_t>(kPoolBuild.offset[r]);
  }
  catalogue_detail::row_missing_from_the_catalogue();
  return 0;
}

template <const Readout& Row>
inline constexpr Steps kSteps = steps_of(Row, constants_offset(Row));

// The callback of a row's record.
template <const Readout& Row>
FLOAT64 GAUGE_CALL readout(ELEMENT_STRING* element) {
  return run_readout<Row.format.index>(&kSteps<Row>, element);
}

}  // namespace corvane
