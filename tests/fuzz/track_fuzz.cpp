// libFuzzer target: flights. Any bytes are read as a flight (a track, or a recording when the
// header names the sim time first), row by row: every data-block word is a whole number that
// fits its 32 bits, and no flight gives more updates than the longest one, whatever its times.
// Read past without its rows (as the check before a run reads it), the flight gives as many
// updates and ends at the same fault.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/flights/flight_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto flight = gaugehost::open_flight_text(
      "fuzz.csv", std::string(reinterpret_cast<const char*>(data), size), error,
      {"/position/altitude-ft"});
  if (flight == nullptr) return 0;
  gaugehost::TrackRow row;
  while (flight->next(row)) {
    if (flight->update() > gaugehost::kMostUpdates + 1) std::abort();  // times that never end
    if (row.cells.size() != flight->columns().size()) std::abort();
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (!row.cells[i] || !flight->columns()[i].word) continue;
      const double word = *row.cells[i];
      if (!(word == std::trunc(word) && word >= -2147483648.0 && word <= 2147483647.0)) {
        std::abort();  // a word the host could not hold
      }
    }
  }
  const auto passed = gaugehost::open_flight_text(
      "fuzz.csv", std::string(reinterpret_cast<const char*>(data), size), error,
      {"/position/altitude-ft"});
  while (passed->skip()) {
  }
  if (passed->update() != flight->update() || passed->error() != flight->error()) std::abort();
  return 0;
}
