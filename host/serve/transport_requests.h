// The transport's requests (POST /api/transport, /api/replay, /api/run) as the routes read them,
// and the paces of the updates. A request is read whole, then checked whole against where the
// replay stands, before any of it is done: a request refused leaves the host as it was.

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "json.h"
#include "transport.h"

namespace gaugehost::serve {

// The paces the updates run at: a share or a multiple of real time (18 updates a second), or as
// fast as the host can.
enum class Speed { kQuarter, kHalf, kRealTime, kDouble, kFourTimes, kFast };
struct SpeedRow {
  Speed speed;
  const char* name;   // in the API and the state
  double times_real;  // 0: as fast as possible
  const char* label;  // as the page offers it
};
inline constexpr SpeedRow kSpeeds[] = {
    {Speed::kQuarter, "quarter", 0.25, "\u00bc real time"},
    {Speed::kHalf, "half", 0.5, "\u00bd real time"},
    {Speed::kRealTime, "realtime", 1, "real time"},
    {Speed::kDouble, "double", 2, "2 \u00d7 real time"},
    {Speed::kFourTimes, "quadruple", 4, "4 \u00d7 real time"},
    {Speed::kFast, "fast", 0, "as fast as possible"},
};
const SpeedRow& speed_row(Speed speed);
std::optional<Speed> speed_named(const std::string& name);
// "`quarter`, `half`, ... or `fast`", for the route table.
const char* speed_names_text();
// The "speed" field of a request, if it has one; a Refusal (400) if it is not a pace.
std::optional<Speed> optional_speed(const Json& body);

inline constexpr long long kMostSteps = 10000;
inline constexpr long long kLastRow = 1LL << 40;
inline constexpr long long kLastTrack = 1 << 30;

// POST /api/transport: in the order its fields are done, the pace, a scrub (to a row or to a
// time), a step, then play or pause.
struct TransportRequest {
  std::optional<bool> playing;
  std::optional<Speed> speed;
  std::optional<long long> step;  // updates forward, or rows back; never 0
  std::optional<long long> row;
  std::optional<double> seconds;
};

// POST /api/replay: choose a track, move to a row, play it (or let the host run on without it).
struct ReplayRequest {
  std::optional<long long> track;
  std::optional<long long> row;
  std::optional<bool> playing;
};

// Read field by field; a Refusal (400) names the field and its rule.
TransportRequest transport_request(const Json& body);
ReplayRequest replay_request(const Json& body);

// Where the replay stands: the track chosen (0 for none), the rows applied so far, its rows.
// The row a time from the first row lands on: after the last row at or before it.
std::size_t row_at_seconds(double seconds, std::size_t rows);

// Whether the whole request can be done where the replay stands; a Refusal (422, or 404 for a
// track that is not there) says what cannot. `rows_of` gives a track's rows by its id, nullopt
// for no such track.
void check_transport(const TransportRequest& request, const ReplayPlace& at);
void check_replay(const ReplayRequest& request, const ReplayPlace& at,
                  const std::function<std::optional<std::size_t>(int track)>& rows_of);

// Why the transport cannot step back: without a replay, or at its start.
inline constexpr const char* kNoStepBackWithoutReplay =
    "only a replay steps back: the host's own updates cannot be undone";
inline constexpr const char* kStepBackAtStart = "the replay is at its start";

}  // namespace gaugehost::serve
