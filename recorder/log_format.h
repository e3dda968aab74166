// The format of corvane's data log, "data_log.txt": the one definition that the recorder writes
// by and that readers of a log (the preview host's chart) read by.
//
// A recording is the first line, the header line (the column names, separated by tabs), one row
// per sample (the columns' fields, separated by tabs), and the last line. Every line ends in the
// platform's line end (CR LF on Windows, LF elsewhere).
// A field is its column's printf format of the value: right-aligned in the format's width, and
// wider where the number needs it (no field is cut). Integer columns hold the value truncated
// toward zero.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace data_log {

inline constexpr const char* kFileName = "data_log.txt";
// A new recording keeps the log a previous one left under the first of these names that is free:
// data_log-001.txt, data_log-002.txt, ...
inline constexpr const char* kKeptFileFormat = "data_log-%03d.txt";
inline constexpr int kMostKeptFiles = 99999;
// The kept names in their three parts, as the recorder writes them (it has no printf).
inline constexpr const char* kKeptFilePrefix = "data_log-";
inline constexpr const char* kKeptFileNumber = "%03d";
inline constexpr const char* kKeptFileSuffix = ".txt";
static_assert(
    [] {
      const char* format = kKeptFileFormat;
      for (const char* part : {kKeptFilePrefix, kKeptFileNumber, kKeptFileSuffix}) {
        for (; *part != '\0'; ++part, ++format) {
          if (*part != *format) return false;
        }
      }
      return *format == '\0';
    }(),
    "the parts spell the kept names' format");
inline constexpr const char* kFirstLine = "Recording Enabled";
inline constexpr const char* kLastLine = "End recording";

// The values a row records after its index: the last value each readout stored, in the units
// of the panel that stored it last (US units on us, gb and kt; metric on gr and ru).
struct LastValues {
  double tas;         // true airspeed
  double ias;         // indicated airspeed
  double mach;        // Mach number
  double altitude;    // feet or metres
  double pitch;       // degrees, with the sign the Pitch readout shows (the host's reversed)
  double aoa;         // angle of attack, degrees
  double beta;        // sideslip, degrees
  double climb;       // feet per minute or metres per second
  double g;           // load factor
  double horsepower;  // horsepower or kilowatts
  double thrust;      // pounds-force as the host gives it, or newtons
  double cn1;         // fan speeds as the host gives them
  double cn2;
  double lbt;     // jet thrust: pounds as the host gives it, or newtons
  double torque;  // as the host gives it, or newton metres
  double roll;    // roll rate, whole degrees per second, stored by the Roll readout at each sample
};

// The columns by name, in the order of a row.
enum class ColumnId {
  kIndex,
  kTas,
  kIas,
  kMach,
  kAlt,
  kPitch,
  kAoa,
  kBeta,
  kClimb,
  kGforc,
  kRoll,
  kHp,
  kThrst,
  kCn1,
  kCn2,
  kJetlb,
  kTorque,
  kCount
};

// The panels of the host's chart of a log, top to bottom; kNone for a column it does not draw.
enum class Plot {
  kNone,
  kAltitude,
  kAirspeed,
  kVerticalSpeed,
  kLoadFactor,
  kAttitude,
  kPower,
  kTorque,
  kThrust,
  kFanSpeed,
  kCount
};

// Where the chart draws a column: its panel, its place among that panel's series (the order of
// the legend and of drawing, from 0) and the colour of its line (0xRRGGBB).
struct Series {
  Plot plot;
  int place;
  std::uint32_t colour;
};

struct Column {
  ColumnId id;
  const char* name;           // in the header line
  const char* format;         // of its field in a row
  bool integer;               // "%d": the value truncated toward zero
  const char* us_unit;        // on the us, gb and kt panels; "" for none
  const char* metric_unit;    // on the gr and ru panels; "" for none
  double LastValues::*value;  // what it records; null for the index, the row counter
  Series series;
};

// The seventeen columns, in the order of a row.
// clang-format off
inline constexpr Column kColumns[] = {
  // id                name      format   integer us unit       metric unit  value
  //  chart series: panel, place, colour
  {ColumnId::kIndex,  "index",  "%5d",   true,  "",           "",          nullptr,
   {Plot::kNone, 0, 0}},
  {ColumnId::kTas,    "TAS",    "%5.1f", false, "mph",        "km/h",      &LastValues::tas,
   {Plot::kAirspeed, 0, 0xD62728}},
  {ColumnId::kIas,    "IAS",    "%5.1f", false, "mph",        "km/h",      &LastValues::ias,
   {Plot::kAirspeed, 1, 0x1F77B4}},
  {ColumnId::kMach,   "mach",   "%5.3f", false, "",           "",          &LastValues::mach,
   {Plot::kNone, 0, 0}},
  {ColumnId::kAlt,    "alt",    "%5d",   true,  "ft",         "m",         &LastValues::altitude,
   {Plot::kAltitude, 0, 0x1F4E9C}},
  {ColumnId::kPitch,  "pitch",  "%5.2f", false, "\u00B0",     "\u00B0",    &LastValues::pitch,
   {Plot::kAttitude, 1, 0x0072B2}},
  {ColumnId::kAoa,    "AoA",    "%5.2f", false, "\u00B0",     "\u00B0",    &LastValues::aoa,
   {Plot::kAttitude, 2, 0xD55E00}},
  {ColumnId::kBeta,   "Beta",   "%5.2f", false, "\u00B0",     "\u00B0",    &LastValues::beta,
   {Plot::kNone, 0, 0}},
  {ColumnId::kClimb,  "climb",  "%5d",   true,  "ft/min",     "m/s",       &LastValues::climb,
   {Plot::kVerticalSpeed, 0, 0x7B3FA0}},
  {ColumnId::kGforc,  "gforc",  "%5.2f", false, "g",          "g",         &LastValues::g,
   {Plot::kLoadFactor, 0, 0xC45A00}},
  {ColumnId::kRoll,   "roll",   "%5d",   true,  "\u00B0/s",   "\u00B0/s",  &LastValues::roll,
   {Plot::kAttitude, 0, 0x009E73}},
  {ColumnId::kHp,     "hp",     "%5d",   true,  "hp",         "kW",        &LastValues::horsepower,
   {Plot::kPower, 0, 0x8C564B}},
  {ColumnId::kThrst,  "thrst",  "%5d",   true,  "lbf",        "N",         &LastValues::thrust,
   {Plot::kThrust, 0, 0xC2185B}},
  {ColumnId::kCn1,    "cn1",    "%6.2f", false, "",           "",          &LastValues::cn1,
   {Plot::kFanSpeed, 0, 0x0072B2}},
  {ColumnId::kCn2,    "cn2",    "%6.2f", false, "",           "",          &LastValues::cn2,
   {Plot::kFanSpeed, 1, 0xE69F00}},
  {ColumnId::kJetlb,  "jetlb",  "%5d",   true,  "lb",         "N",         &LastValues::lbt,
   {Plot::kThrust, 1, 0x556B2F}},
  {ColumnId::kTorque, "torque", "%5d",   true,  "host units", "N\u00B7m", &LastValues::torque,
   {Plot::kTorque, 0, 0x4B0082}},
};
// clang-format on
inline constexpr std::size_t kColumnCount = std::size(kColumns);
static_assert(kColumnCount == static_cast<std::size_t>(ColumnId::kCount), "a row for every column");
static_assert(
    [] {
      for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (kColumns[i].id != static_cast<ColumnId>(i)) return false;
      }
      return true;
    }(),
    "the rows in the order of their names");
static_assert(
    [] {
      // A column of every member but one of the row counter, and none twice.
      for (std::size_t i = 0; i < kColumnCount; ++i) {
        if ((kColumns[i].value == nullptr) != (i == 0)) return false;
        for (std::size_t j = 0; j < i; ++j) {
          if (kColumns[j].value == kColumns[i].value) return false;
        }
      }
      return (kColumnCount - 1) * sizeof(double) == sizeof(LastValues);
    }(),
    "the index first, then every last value once");
static_assert(
    [] {
      // The places of a panel's series are 0, 1, ... with none twice.
      for (const Column& c : kColumns) {
        if (c.series.plot == Plot::kNone) continue;
        int in_plot = 0;
        for (const Column& other : kColumns) {
          if (other.series.plot != c.series.plot) continue;
          ++in_plot;
          if (&other != &c && other.series.place == c.series.place) return false;
        }
        if (c.series.place < 0 || c.series.place >= in_plot) return false;
      }
      return true;
    }(),
    "every series of a panel in a place of its own");

// The header line without its line end: the column names separated by tabs.
constexpr std::size_t header_length() {
  std::size_t length = kColumnCount - 1;
  for (const Column& c : kColumns) {
    for (const char* p = c.name; *p != '\0'; ++p) ++length;
  }
  return length;
}
inline constexpr std::array<char, header_length() + 1> kHeaderLine = [] {
  std::array<char, header_length() + 1> line{};
  std::size_t n = 0;
  for (const Column& c : kColumns) {
    if (n > 0) line[n++] = '\t';
    for (const char* p = c.name; *p != '\0'; ++p) line[n++] = *p;
  }
  line[n] = '\0';
  return line;
}();

}  // namespace data_log
