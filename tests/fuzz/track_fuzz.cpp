// libFuzzer target: flight tracks. Any bytes are read as a track, row by row; every cell that is
// accepted is a number, and every data-block word a whole number that fits its 32 bits.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gaugehost::TrackReader track;
  std::string error;
  if (!track.open_text("fuzz.csv", std::string(reinterpret_cast<const char*>(data), size), error)) {
    return 0;
  }
  gaugehost::TrackRow row;
  while (track.next(row)) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (!row.cells[i] || !track.columns()[i].word) continue;
      const double word = *row.cells[i];
      if (!(word == std::trunc(word) && word >= -2147483648.0 && word <= 2147483647.0)) {
        std::abort();  // a word the host could not hold
      }
    }
  }
  return 0;
}
