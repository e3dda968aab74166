// Flight tracks: the list, uploads (bounded: the oldest upload not in use makes room), replay.

#include <algorithm>

#include "host/base/net.h"
#include "host/flights/live_socket.h"
#include "host_thread.h"
#include "routes.h"
#include "views.h"

namespace gaugehost::serve {
namespace {

constexpr std::size_t kLongestTrackName = 128;

// A file name of printable characters without folders: it is shown on the page and in messages.
bool track_name_ok(const std::string& name) {
  return !name.empty() && name.size() <= kLongestTrackName && name != "." && name != ".." &&
         std::none_of(name.begin(), name.end(), [](char c) {
           const auto u = static_cast<unsigned char>(c);
           return u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':';
         });
}

}  // namespace

void tracks_list(Call& call) {
  answer_from_host(call, [](Session& session) {
    Json tracks = Json::array();
    for (const TrackInfo& t : session.tracks().infos()) tracks.push_back(to_json(t));
    return Json{{"tracks", tracks}};
  });
}

void track_upload(Call& call) {
  const std::string name = param(call, "name");
  if (!track_name_ok(name)) {
    throw Refusal(Status::kBadRequest, "expected ?name=FILE.csv, a file name without folders");
  }
  answer_from_host(call, [name, text = call.body](Session& session) {
    std::string error;
    const std::optional<int> id =
        session.tracks().upload(name, text, session.transport().chosen(), error);
    if (!id) throw Refusal(Status::kUnprocessable, error);
    return to_json(*session.tracks().info(*id));
  });
}

// A replay: choosing a track (at its start, paused), moving to a row, and playing it, which runs
// the host; `playing`: false lets the host run on without the replay.
// The whole request is checked (the track there, the row in it) before any of it is done.
void replay_set(Call& call) {
  const ReplayRequest r = replay_request(command_object(call));
  ServeContext& context = call.context;
  answer_from_host(call, [&context, r](Session& session) {
    HostThread& engine = context.engine;
    check_replay(r, engine.replay_place(), [&session](int id) -> std::optional<std::size_t> {
      const std::optional<TrackInfo> t = session.tracks().info(id);
      return t ? std::optional<std::size_t>(t->rows) : std::nullopt;
    });
    if (r.track) engine.select_track(static_cast<int>(*r.track));
    if (r.row) scrub_or_refuse(engine, *r.row);
    if (r.playing == true) {
      engine.set_running(true);
    } else if (r.playing == false) {
      engine.release_track();
    }
    return Json{{"done", true}};
  });
}

// The endpoint is read here, so that a malformed one is the request's fault (400); one that
// cannot be listened on (a port taken, an address not this machine's) is 422.
void live_start(Call& call) {
  const Json body = command_object(call);
  const std::string listen = text_field(body, "listen");
  Endpoint endpoint;
  std::string error;
  if (!parse_endpoint(listen, endpoint, error)) throw Refusal(Status::kBadRequest, error);
  ServeContext& context = call.context;
  answer_from_host(call, [&context, listen](Session& session) {
    std::string why;
    if (!context.engine.start_live(listen, why)) throw Refusal(Status::kUnprocessable, why);
    const std::optional<LiveStatus> live = session.transport().live_status();
    Json answer = {{"address", live->address}, {"port", live->port}};
    bool beyond = false;
    const std::string said = live_listening_text(*live, beyond);
    if (beyond) {
      session.tell(said);
      answer["warning"] = said;
    }
    return answer;
  });
}

std::string live_listening_text(const LiveStatus& live, bool& beyond) {
  beyond = !gaugehost::is_loopback(live.address);
  std::string said = "live: listening on " + live.address + ":" + std::to_string(live.port);
  if (beyond) said += ", beyond this machine: any computer that reaches this port can send samples";
  return said;
}

void live_stop(Call& call) {
  command_object(call);
  ServeContext& context = call.context;
  answer_from_host(call, [&context](Session&) {
    context.engine.stop_live();
    return Json{{"done", true}};
  });
}

}  // namespace gaugehost::serve
