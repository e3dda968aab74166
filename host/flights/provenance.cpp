#include "provenance.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "flight_source.h"
#include "host/base/files.h"
#include "host/flights/flight_recording.h"
#include "host/scripts/script.h"

namespace gaugehost {
namespace {

constexpr const char* kSection = "## Flight profile";
// A segment may start this far outside the rows and still be this flight's: the table rounds its
// times to 1/100 s, and the rows sample the recording 18 times a second.
constexpr double kSlack = 1.0 / kUpdatesPerSecond;

std::string trimmed(const std::string& s) {
  // The carriage return is trimmed as well, since getline leaves it on the lines of a file with
  // Windows line ends.
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool is_table_line(const std::string& line) {
  const std::string t = trimmed(line);
  // The length test keeps a lone bar from counting as both the opening and the closing one.
  return t.size() >= 2 && t.front() == '|' && t.back() == '|';
}

// The cells of a table line "| a | b |", each trimmed.
std::vector<std::string> cells_of(const std::string& line) {
  const std::string t = trimmed(line);
  std::vector<std::string> cells;
  std::string cell;
  // The loop leaves out the outer bars, so no bar closes the last cell and it is added after the
  // loop. "| a | b |" gives two cells, and "||" gives one empty cell.
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i] == '|') {
      cells.push_back(trimmed(cell));
      cell.clear();
    } else {
      cell += t[i];
    }
  }
  cells.push_back(trimmed(cell));
  return cells;
}

// "---", ":--", "--:", ":-:": the line under a table's header.
bool is_rule(const std::vector<std::string>& cells) {
  for (const std::string& c : cells) {
    const std::size_t first = c.front() == ':' ? 1 : 0;
    const std::size_t last = c.size() > 1 && c.back() == ':' ? c.size() - 1 : c.size();
    if (c.empty() || last <= first || c.find_first_not_of('-', first) < last) return false;
  }
  return true;
}

std::optional<std::size_t> column_named(const std::vector<std::string>& header, const char* name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return i;
  }
  return std::nullopt;
}

// A plain decimal, as the table writes its times; nothing for anything else.
std::optional<double> decimal(const std::string& text) {
  // This refuses exponents, names such as nan, and spaces inside the number. Text such as 1.2.3
  // gets through, but the stream stops after 1.2, short of the end, and the test below refuses it.
  if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos) {
    return std::nullopt;
  }
  std::istringstream in(text);
  // The classic locale keeps the point as the decimal sign whatever locale the program runs in.
  in.imbue(std::locale::classic());
  double v = 0;
  if (!(in >> v) || !in.eof() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string seconds_text(double s) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(2);
  out << std::fixed << s;
  return out.str();
}

}  // namespace

std::string provenance_path(const std::string& flight_path) {
  return join_path(folder_of(flight_path), stem_of(flight_path) + ".provenance.md");
}

bool parse_flight_phases(const std::string& path, const std::string& text, const FlightSpan& flight,
                         std::vector<FlightPhase>& out, std::string& error) {
  out.clear();
  // A byte-order mark, as an editor may write one, is no part of the first line.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::istringstream in(std::string_view(text).substr(0, 3) == kByteOrderMark ? text.substr(3)
                                                                              : text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    // A file without lines is told at its first, as every reader of lines tells it.
    error = path + ":" + std::to_string(std::max(number, 1)) + ": " + why;
    out.clear();
    return false;
  };
  bool in_section = false;
  bool found_table = false;
  while (!found_table && std::getline(in, line)) {
    ++number;
    if (trimmed(line) == kSection) {
      in_section = true;
    } else if (in_section && line.rfind("#", 0) == 0) {
      return fail("expected the Flight profile table before the next section");
    } else {
      found_table = in_section && is_table_line(line);
    }
  }
  if (!in_section) return fail("expected a section \"" + std::string(kSection) + "\"");
  if (!found_table) return fail("expected the Flight profile table");

  const std::vector<std::string> header = cells_of(line);
  const std::optional<std::size_t> sim = column_named(header, "sim");
  const std::optional<std::size_t> segment = column_named(header, "segment");
  const std::optional<std::size_t> what = column_named(header, "what happens");
  if (!sim || !segment) return fail("expected the table's columns `sim` and `segment`");
  ++number;
  if (!std::getline(in, line) || !is_table_line(line) || cells_of(line).size() != header.size() ||
      !is_rule(cells_of(line))) {
    return fail("expected the rule under the table's header, a cell of dashes per column");
  }

  const double end = static_cast<double>(flight.rows) / kUpdatesPerSecond;
  std::optional<double> before;
  while (std::getline(in, line) && is_table_line(line)) {
    ++number;
    const std::vector<std::string> cells = cells_of(line);
    if (cells.size() != header.size()) {
      return fail("expected " + std::to_string(header.size()) + " cells, as the header has, not " +
                  std::to_string(cells.size()));
    }
    const std::optional<double> at = decimal(cells[*sim]);
    if (!at) return fail("expected a sim time in seconds, not '" + cells[*sim] + "'");
    if (before && !(*at > *before)) {
      return fail("expected a sim time after " + seconds_text(*before) + ", the segment before's");
    }
    before = at;
    if (cells[*segment].empty()) return fail("expected the segment's name");
    const double from_first = *at - flight.first_sim;
    if (from_first < -kSlack || from_first > end + kSlack) {
      return fail("segment " + cells[*segment] + " starts at sim " + seconds_text(*at) +
                  " s, outside the flight (sim " + seconds_text(flight.first_sim) + " s to " +
                  seconds_text(flight.first_sim + end) + " s)");
    }
    FlightPhase phase;
    phase.name = cells[*segment];
    phase.what = what ? cells[*what] : "";
    phase.seconds = std::max(0.0, from_first);
    // The first row at or after the start (less a little, for the rounding of the product).
    phase.row = static_cast<std::size_t>(std::ceil(phase.seconds * kUpdatesPerSecond - 1e-6));
    if (phase.row + 1 >= flight.rows) continue;  // the end of the recording
    out.push_back(std::move(phase));
  }
  return true;
}

bool flight_phases_beside(const std::string& flight_path, const FlightSpan& flight,
                          std::vector<FlightPhase>& out, std::string& error) {
  // Cleared here as well as in the parser, because a missing note returns before the parser runs.
  out.clear();
  const std::string path = provenance_path(flight_path);
  std::error_code ec;
  // With an error code given, exists does not throw, and a path that cannot be looked up returns
  // false and is treated like a missing note.
  if (!std::filesystem::exists(path, ec)) return true;
  std::string text;
  // The note is parsed only if it was read, so a read error is not replaced by a complaint about
  // its contents.
  return read_file(path, text, error, 1u << 20) &&
         parse_flight_phases(path, text, flight, out, error);
}

std::optional<double> recording_first_sim_time(const std::string& text) {
  LineReader lines;
  lines.open_text("", text);
  std::string line;
  if (!lines.next(line) || !is_recording_header(line)) return std::nullopt;
  // The recording's reader takes it whole; here only the first sample's time is wanted, which
  // is its first cell (the reader has refused the flight already if it is not a number).
  if (!lines.next(line)) return std::nullopt;
  FLOAT64 time = 0;
  std::string problem;
  const std::string first = trimmed(line.substr(0, line.find(',')));
  if (!parse_number(first, time, problem) || !std::isfinite(time)) return std::nullopt;
  return time;
}

}  // namespace gaugehost
