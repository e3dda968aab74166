// libFuzzer target: provenance files, as the workbench lays their phases on a flight's timeline.
// Any bytes are read against two flights: the phases that come out are in order, each a named
// segment with a row inside the flight; a refusal names its file and a line from 1 on, and
// leaves no phases.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/flights/provenance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const gaugehost::FlightSpan flight :
       {gaugehost::FlightSpan{10.0, 181}, gaugehost::FlightSpan{0.0, 1555201}}) {
    std::vector<gaugehost::FlightPhase> phases;
    std::string error;
    if (!gaugehost::parse_flight_phases("fuzz.md", text, flight, phases, error)) {
      if (!phases.empty() || error.rfind("fuzz.md:", 0) != 0) std::abort();
      if (error.size() < 10 || error[8] < '1' || error[8] > '9') std::abort();  // line 1 on
      continue;
    }
    for (std::size_t i = 0; i < phases.size(); ++i) {
      const gaugehost::FlightPhase& p = phases[i];
      if (p.name.empty() || !(p.seconds >= 0) || p.row + 1 >= flight.rows) std::abort();
      if (i > 0 && !(p.seconds >= phases[i - 1].seconds && p.row >= phases[i - 1].row)) {
        std::abort();
      }
    }
  }
  gaugehost::recording_first_sim_time(text);
  return 0;
}
