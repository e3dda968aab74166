// The provenance file beside a recorded flight (NAME.provenance.md beside NAME.csv): where the
// recording came from and what was flown when. Its "Flight profile" section holds a Markdown
// table with a row per segment of the profile: `sim`, the segment's start in the recording's
// sim time (its first column), and `segment`, its name. The workbench marks these phases on its
// timeline, so that a click takes the replay to the start of the steep turn or the stall.

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace gaugehost {

struct FlightPhase {
  std::string name;     // the segment's name: "take-off-roll"
  std::string what;     // what happens in it, from a "what happens" column; "" without one
  double seconds = 0;   // its start, in seconds from the flight's first row
  std::size_t row = 0;  // the flight's first row at or after that start
};

// The flight the phases are laid on: the sim time of its first row, and its rows, 18 a second.
struct FlightSpan {
  double first_sim = 0;
  std::size_t rows = 0;
};

// NAME.provenance.md for NAME.csv.
std::string provenance_path(const std::string& flight_path);

// The phases of the Flight profile table of a provenance file's text. The table's times are
// rounded to 1/100 s, so a segment may start up to one update before the first row or after the
// end of the last; one that starts further out does not belong to this flight. A segment with
// no row after its first is where the recording ends, not a phase. False with "PATH:LINE: ..."
// for no such section, a section without a table, a table without `sim` and `segment` columns,
// a row with another number of cells than its header, a time that is not a number or not later
// than the one before, an empty name, or a start outside the flight.
bool parse_flight_phases(const std::string& path, const std::string& text, const FlightSpan& flight,
                         std::vector<FlightPhase>& out, std::string& error);

// The phases from the provenance file beside a flight: none, and true, if there is no such
// file; false with the reason if it cannot be read or is malformed.
bool flight_phases_beside(const std::string& flight_path, const FlightSpan& flight,
                          std::vector<FlightPhase>& out, std::string& error);

// The sim time of a recorded flight's first row; nothing for a track of host values, or a text
// that is no flight.
std::optional<double> recording_first_sim_time(const std::string& text);

}  // namespace gaugehost
