// The page, what the workbench can do, and the live state: the assets, /api/info, the modules,
// the snapshot and the event streams.

#include "assets.h"
#include "host_thread.h"
#include "host_values.h"
#include "log_data.h"
#include "routes.h"
#include "views.h"

namespace gaugehost::serve {
namespace {

// A paused host publishes nothing new for as long as it is paused: a stream wakes at least this
// often to see whether it was ended, and says it is still there every kPingEvery wakes.
constexpr std::chrono::milliseconds kStreamWake(1000);
constexpr int kPingEvery = 10;

Json range_json(const VariableRange& r) { return Json::array({r.min, r.max, r.step}); }

// The transport's paces, in the order the page offers them.
Json speeds_json() {
  Json speeds = Json::array();
  for (const SpeedRow& s : kSpeeds) {
    speeds.push_back({{"name", s.name}, {"label", s.label}, {"times_real", s.times_real}});
  }
  return speeds;
}

}  // namespace

void page_asset(Call& call) {
  const Asset* a = find_asset(request_path(call));
  if (a == nullptr) throw Refusal(Status::kNotFound, "no such asset");
  set_content(call, a->data, a->size, a->content_type);
  set_header(call, "Cache-Control", "no-cache");
  set_header(call, "X-Content-Type-Options", "nosniff");
}

void api_info(Call& call) {
  Json variables = Json::array();
  for (const VariableInfo& v : host_variables()) {
    Json j = to_json(v);
    if (const auto r = variable_range(v.name)) {
      j["range"] = range_json(*r);
      j["decimals"] = r->decimals;
    }
    variables.push_back(std::move(j));
  }
  reply(call, 200,
        {{"build", GaugeViews::can_render() ? "win32" : "native"},
         {"render", GaugeViews::can_render() ? "gdi" : "canvas"},
         {"updates_per_second", HostThread::kUpdatesPerSecond},
         {"speeds", speeds_json()},
         {"variables", variables},
         {"word175",
          {{"index", 175},
           {"meaning", "indicated airspeed"},
           {"unit", "0.009 mph"},
           {"range", range_json(word175_range())},
           {"decimals", word175_range().decimals}}},
         {"help_texts", help_texts()},
         {"log_file", log_file_name()},
         {"max_scale", ServerLimits::kMaxScale},
         {"max_side", ServerLimits::kMaxSide}});
}

void api_modules(Call& call) {
  answer_from_host(call, [](Session& session) {
    Json modules = Json::array();
    for (const ModuleEntry& m : session.files().entries()) modules.push_back(to_json(m));
    return Json{{"modules", modules}};
  });
}

void api_state(Call& call) {
  const auto p = call.context.engine.latest();
  set_content(call, p ? p->json : std::string("{}"), "application/json");
  set_header(call, "Cache-Control", "no-store");
}

// Server-sent events, each stream sending only the newest snapshot. At most kMaxStreams are
// open: a new one always opens, and the oldest ends, since the newest tab is the one in use.
void api_events(Call& call) {
  ServeContext& context = call.context;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(context.streams_mutex);
    auto& streams = context.streams;
    if (streams.size() >= static_cast<std::size_t>(ServerLimits::kMaxStreams)) {
      *streams.front() = true;
      streams.erase(streams.begin());
    }
    streams.push_back(ended);
  }
  struct Progress {
    std::uint64_t last = 0;
    int quiet_wakes = 0;
  };
  auto progress = std::make_shared<Progress>();
  HostThread& engine = context.engine;
  set_header(call, "Cache-Control", "no-store");
  set_chunked_stream(
      call, "text/event-stream",
      [&engine, ended, progress](const WriteBytes& write) {
        if (*ended || engine.stopped()) return false;
        const auto p =
            progress->last == 0 ? engine.latest() : engine.wait_newer(progress->last, kStreamWake);
        if (*ended || engine.stopped()) return false;
        if (!p || p->sequence == progress->last) {
          if (++progress->quiet_wakes < kPingEvery) return true;
          progress->quiet_wakes = 0;
          static constexpr char kPing[] = ": still here\n\n";
          return write(kPing, sizeof kPing - 1);
        }
        progress->last = p->sequence;
        progress->quiet_wakes = 0;
        // The snapshot is one line of JSON, so one data line carries it.
        const std::string message = "event: state\ndata: " + p->json + "\n\n";
        return write(message.data(), message.size());
      },
      [&context, ended] {
        std::lock_guard<std::mutex> lock(context.streams_mutex);
        auto& streams = context.streams;
        streams.erase(std::remove(streams.begin(), streams.end(), ended), streams.end());
      });
}

}  // namespace gaugehost::serve
