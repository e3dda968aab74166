// Flight tracks: one row per update, one column per host variable or data-block word.
//
// CSV: a header row naming the columns (a token, a variable name, or wN for data-block word N),
// then one row per update; an empty cell leaves the value as it was; '#' starts a comment. A track
// is read row by row, so that a replay's memory does not depend on its length.

#pragma once

#include <memory>
#include <string>

#include "flight_source.h"
#include "host/base/files.h"

namespace gaugehost {

// The track in lines, whose header row is the next line to read; null with "PATH:LINE: ...".
std::unique_ptr<FlightSource> track_source(LineReader lines, std::string& error);

// A whole track in memory (a recording is refused), for tests and small tools.
bool parse_track(const std::string& path, const std::string& text, Track& out, std::string& error);

}  // namespace gaugehost
