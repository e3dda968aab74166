// The format of corvane's data log, "data_log.txt": the one definition that the recorder writes
// by and that readers of a log (the preview host's chart) read by.
//
// A recording is the first line, the header line (the column names, separated by tabs), one row
// per sample (the columns' fields, separated by tabs), and the last line. Every line ends in
// "\n", which the C library's text mode writes as the platform's line end (CR LF on Windows).
// A field is its column's printf format of the value: right-aligned in the format's width, and
// wider where the number needs it (no field is cut). Integer columns hold the value truncated
// toward zero.

#pragma once

#include <array>
#include <cstddef>
#include <iterator>

namespace data_log {

inline constexpr const char* kFileName = "data_log.txt";
// A new recording keeps the log a previous one left under the first of these names that is free:
// data_log-001.txt, data_log-002.txt, ...
inline constexpr const char* kKeptFileFormat = "data_log-%03d.txt";
inline constexpr int kMostKeptFiles = 99999;
inline constexpr const char* kFirstLine = "Recording Enabled";
inline constexpr const char* kLastLine = "End recording";

struct Column {
  const char* name;    // in the header line
  const char* format;  // of its field in a row
  bool integer;        // "%d": the value truncated toward zero
};

// The seventeen columns, in the order of a row. Values in the units of the panel that stored
// them last: US units on us, gb and kt; metric on gr and ru.
inline constexpr Column kColumns[] = {
    {"index", "%5d", true},     // samples since load or since the last failed open
    {"TAS", "%5.1f", false},    // true airspeed, mph or km/h
    {"IAS", "%5.1f", false},    // indicated airspeed, mph or km/h
    {"mach", "%5.3f", false},   // Mach number
    {"alt", "%5d", true},       // altitude, ft or m
    {"pitch", "%5.2f", false},  // degrees, nose up positive
    {"AoA", "%5.2f", false},    // angle of attack, degrees
    {"Beta", "%5.2f", false},   // sideslip, degrees
    {"climb", "%5d", true},     // vertical speed, ft/min or m/s
    {"gforc", "%5.2f", false},  // load factor, g
    {"roll", "%5d", true},      // roll rate, degrees per second
    {"hp", "%5d", true},        // engine power, hp or kW
    {"thrst", "%5d", true},     // propeller thrust, as the host gives it or N
    {"cn1", "%6.2f", false},    // jet fan speed 1, as the host gives it
    {"cn2", "%6.2f", false},    // jet fan speed 2, as the host gives it
    {"jetlb", "%5d", true},     // jet thrust, as the host gives it or N
    {"torque", "%5d", true},    // engine torque, as the host gives it or N m
};
inline constexpr std::size_t kColumnCount = std::size(kColumns);
static_assert(kColumnCount == 17);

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
