// libFuzzer target: the bodies of POST /api/transport and /api/replay, read and checked as the
// workbench reads and checks them, where the replay stands. An input is a first line that sets
// the scene, "transport TRACK ROW ROWS" or "replay TRACK ROW ROWS" (TRACK 0 for no replay), then
// the body. A field that breaks its rule is refused with 400 and nothing else escapes; a request
// read reads back the same from the fields it was read into; and the check agrees with the moves:
// what it accepts can be done move by move (each move as the host thread makes it, kept here), and
// what it refuses has a move that cannot.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "host/serve/routes.h"
#include "host/serve/transport_requests.h"

namespace {

using namespace gaugehost::serve;

// The tracks offered: track 1 is empty, 2 short, 3 long.
std::optional<std::size_t> rows_of(int track) {
  switch (track) {
    case 1:
      return 0;
    case 2:
      return 7;
    case 3:
      return 100000;
    default:
      return std::nullopt;
  }
}

// The moves as the host thread makes them, on a replay place; false for one it cannot make.
bool scrub(ReplayPlace& at, long long row) {
  if (at.track == 0 || row < 0 || static_cast<unsigned long long>(row) > at.rows) return false;
  at.row = static_cast<std::size_t>(row);
  return true;
}

bool step(ReplayPlace& at, long long updates) {
  if (updates > 0) {
    if (at.track != 0) at.row = std::min(at.rows, at.row + static_cast<std::size_t>(updates));
    return true;
  }
  if (at.track == 0 || at.row == 0) return false;
  const auto back = static_cast<std::size_t>(-updates);
  at.row = at.row > back ? at.row - back : 0;
  return true;
}

bool transport_moves(const TransportRequest& r, ReplayPlace at) {
  if (r.row && !scrub(at, *r.row)) return false;
  if (r.seconds &&
      (at.track == 0 || !scrub(at, static_cast<long long>(row_at_seconds(*r.seconds, at.rows))))) {
    return false;
  }
  if (r.step && !step(at, *r.step)) return false;
  return at.row <= at.rows;
}

bool replay_moves(const ReplayRequest& r, ReplayPlace at) {
  if (r.track) {
    const std::optional<std::size_t> rows = rows_of(static_cast<int>(*r.track));
    if (!rows) return false;
    at = {static_cast<int>(*r.track), 0, *rows};
  }
  if (r.row && !scrub(at, *r.row)) return false;
  return !(r.playing == true && at.track == 0);
}

Json fields_of(const TransportRequest& r) {
  Json j = Json::object();
  if (r.playing) j["playing"] = *r.playing;
  if (r.speed) j["speed"] = speed_row(*r.speed).name;
  if (r.step) j["step"] = *r.step;
  if (r.row) j["row"] = *r.row;
  if (r.seconds) j["seconds"] = *r.seconds;
  return j;
}

Json fields_of(const ReplayRequest& r) {
  Json j = Json::object();
  if (r.track) j["track"] = *r.track;
  if (r.row) j["row"] = *r.row;
  if (r.playing) j["playing"] = *r.playing;
  return j;
}

bool same(const TransportRequest& a, const TransportRequest& b) {
  return a.playing == b.playing && a.speed == b.speed && a.step == b.step && a.row == b.row &&
         a.seconds == b.seconds;
}

bool same(const ReplayRequest& a, const ReplayRequest& b) {
  return a.track == b.track && a.row == b.row && a.playing == b.playing;
}

// Reads the body; nullopt when it is refused, as it must be, with 400.
template <class Request>
std::optional<Request> read(Request (*reader)(const Json&), const Json& body) {
  try {
    return reader(body);
  } catch (const Refusal& r) {
    if (r.status != Status::kBadRequest) std::abort();
    return std::nullopt;
  }
}

// Whether the check accepts; a refusal must be 422, or 404 for a track that is not there.
template <class Check>
bool accepted(Check check) {
  try {
    check();
    return true;
  } catch (const Refusal& r) {
    if (r.status != Status::kUnprocessable && r.status != Status::kNotFound) std::abort();
    return false;
  }
}

template <class Request, class Check, class Moves>
void try_request(Request (*reader)(const Json&), const Json& body, Check check, Moves moves) {
  const std::optional<Request> r = read(reader, body);
  if (!r) return;
  const std::optional<Request> again = read(reader, fields_of(*r));
  if (!again || !same(*r, *again)) std::abort();                // what was read does not read back
  if (accepted([&] { check(*r); }) != moves(*r)) std::abort();  // the check and the moves differ
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  if (end == std::string::npos) return 0;
  std::istringstream scene(input.substr(0, end));
  std::string kind;
  unsigned long long track = 0;
  unsigned long long row = 0;
  unsigned long long rows = 0;
  if (!(scene >> kind >> track >> row >> rows)) return 0;
  ReplayPlace at;
  if (track != 0) {
    at.track = static_cast<int>(track % 4);
    at.rows = at.track == 0 ? 0 : static_cast<std::size_t>(rows % 200000);
    at.row = at.rows == 0 ? 0 : static_cast<std::size_t>(row % (at.rows + 1));
  }
  const Json body = Json::parse(input.substr(end + 1), nullptr, false);
  if (body.is_discarded() || !body.is_object()) return 0;
  if (kind == "transport") {
    try_request(
        transport_request, body, [&](const TransportRequest& r) { check_transport(r, at); },
        [&](const TransportRequest& r) { return transport_moves(r, at); });
  } else if (kind == "replay") {
    try_request(
        replay_request, body, [&](const ReplayRequest& r) { check_replay(r, at, rows_of); },
        [&](const ReplayRequest& r) { return replay_moves(r, at); });
  }
  return 0;
}
