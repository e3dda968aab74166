/*
 * Turns the JSON bodies of the transport's requests into typed values and tests them against where
 * the replay stands. A body goes first through transport_request or replay_request, which look at
 * its fields alone, then through check_transport or check_replay, which get a ReplayPlace and
 * leave it unchanged. Failure at either stage is a thrown Refusal. The paces come from kSpeeds,
 * which serves the lookups and the error text alike.
 */
#include "transport_requests.h"

#include <cmath>
#include <iterator>

#include "field_rules.h"
#include "frame/host_variables.h"
#include "routes.h"

namespace gaugehost::serve {

const SpeedRow& speed_row(Speed speed) {
  for (const SpeedRow& row : kSpeeds) {
    if (row.speed == speed) return row;
  }
  return kSpeeds[0];  // not reached: every speed has its row
}

std::optional<Speed> speed_named(const std::string& name) {
  for (const SpeedRow& row : kSpeeds) {
    if (name == row.name) return row.speed;
  }
  return std::nullopt;
}

const char* speed_names_text() {
  // Built once and kept for the program's life, so the pointer handed out stays valid.
  static const std::string text = [] {
    std::string t;
    const std::size_t n = std::size(kSpeeds);
    for (std::size_t i = 0; i < n; ++i) {
      t += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + "`" + kSpeeds[i].name + "`";
    }
    return t;
  }();
  return text.c_str();
}

std::optional<Speed> optional_speed(const Json& body) {
  const auto s = body.find("speed");
  if (s == body.end()) return std::nullopt;
  const std::optional<Speed> speed =
      s->is_string() ? speed_named(s->get_ref<const std::string&>()) : std::nullopt;
  if (!speed) {
    throw Refusal(Status::kBadRequest, std::string("expected \"speed\": ") + speed_names_text());
  }
  return speed;
}

TransportRequest transport_request(const Json& body) {
  TransportRequest r;
  r.playing = optional_flag(body, fields::kPlaying);
  r.speed = optional_speed(body);
  r.step = optional_integer_field(body, fields::kStep);
  // An absent step is nullopt, which is not equal to 0, so just an explicit 0 is refused.
  if (r.step == 0) throw Refusal(Status::kBadRequest, "expected \"step\": not 0");
  r.row = optional_integer_field(body, fields::kRow);
  if (const auto s = body.find("seconds"); s != body.end()) {
    r.seconds = s->is_number() ? std::optional<double>(s->get<double>()) : std::nullopt;
    if (!r.seconds || !(*r.seconds >= 0 && *r.seconds < 1e9)) {
      throw Refusal(Status::kBadRequest, "expected \"seconds\": a time from 0 on");
    }
  }
  // check_transport lets a time overwrite the row, so with both the row would be lost.
  if (r.row && r.seconds) throw Refusal(Status::kBadRequest, "expected a row or a time, not both");
  return r;
}

ReplayRequest replay_request(const Json& body) {
  ReplayRequest r;
  r.track = optional_integer_field(body, fields::kTrack);
  r.row = optional_integer_field(body, fields::kRow);
  r.playing = optional_flag(body, fields::kPlaying);
  return r;
}

// At 18 updates a second, 0.5 s gives floor(9.000001) + 1 = 10 rows applied, and 0 s gives 1. The
// 1e-6 keeps a time that falls on a row from rounding down to the one before. The limit is applied
// while still a double, before the cast.
std::size_t row_at_seconds(double seconds, std::size_t rows) {
  const double row = std::floor(seconds * kUpdatesPerSecond + 1e-6) + 1;
  return row >= static_cast<double>(rows) ? rows : static_cast<std::size_t>(row);
}

namespace {

void refuse_row(const ReplayPlace& at, long long row) {
  // Row 0 (nothing applied) and the last row both pass; a negative row turns into a huge unsigned
  // number and is refused.
  if (at.track == 0 || static_cast<unsigned long long>(row) > at.rows) {
    throw Refusal(Status::kUnprocessable,
                  "no row " + std::to_string(row) + " in the track (or no track chosen)");
  }
}

}  // namespace

void check_transport(const TransportRequest& request, const ReplayPlace& at) {
  // Where the replay will be when the step comes: a scrub goes first.
  std::size_t row = at.row;
  if (request.row) {
    refuse_row(at, *request.row);
    row = static_cast<std::size_t>(*request.row);
  }
  if (request.seconds) {
    if (at.track == 0) throw Refusal(Status::kUnprocessable, "no track chosen to move in");
    row = row_at_seconds(*request.seconds, at.rows);
  }
  if (request.step && *request.step < 0) {
    if (at.track == 0) throw Refusal(Status::kUnprocessable, kNoStepBackWithoutReplay);
    // Only the start refuses: a step of -5 from row 2 passes. A scrub to row 0 with a step of -1
    // is refused even if the replay now stands at row 50.
    if (row == 0) throw Refusal(Status::kUnprocessable, kStepBackAtStart);
  }
}

void check_replay(const ReplayRequest& request, const ReplayPlace& at,
                  const std::function<std::optional<std::size_t>(int track)>& rows_of) {
  ReplayPlace after = at;
  if (request.track) {
    const int track = static_cast<int>(*request.track);
    const std::optional<std::size_t> rows = rows_of(track);
    if (!rows) throw Refusal(Status::kNotFound, "no track " + std::to_string(track));
    // A newly chosen track starts at row 0, and the row asked for is measured against its length,
    // not the old track's.
    after = {track, 0, *rows};
  }
  if (request.row) refuse_row(after, *request.row);
  if (request.playing == true && after.track == 0) {
    throw Refusal(Status::kUnprocessable, "no track chosen to play");
  }
}

}  // namespace gaugehost::serve
