/*
 * Holds the route table and what is generated from it: the markdown reference and the JSON list
 * both walk the same rows, so a row added there appears in each. The rest is what handlers lean
 * on. answer_from_host carries work over to the host thread and brings its result or refusal back
 * to the request's thread, while command_object and integer_param turn raw input into checked
 * values. Bad input and a host that does not answer both leave as a thrown Refusal, so a handler
 * that gets a value back can use it without testing it again.
 */
#include "routes.h"

#include "host_thread.h"

namespace gaugehost::serve {

// The table is built on the first call and the same object is returned from then on, so references
// to its rows stay valid while the program runs. A row follows the order of Route's members;
// strings left as "" are notes with nothing to add. Parentheses in a pattern make the groups
// path_group reads: /api/bitmaps/ABC/12.png gives ABC, then 12.
const std::vector<Route>& route_table() {
  using B = BodyKind;
  namespace f = fields;
  // Only rows that end in V accept the view key. A row that leaves it out falls back to Route's
  // default, the control key, so a new route is closed to viewers until someone adds V: /api/state
  // has it, /api/modules does not.
  constexpr KeyNeeded V = KeyNeeded::kView;
  // clang-format off
  static const std::vector<Route> kRoutes = {
    {"GET",  "/", "/", B::kNone, {}, "",
     "the workbench page", page_asset},
    {"GET",  "/cockpit", "/cockpit", B::kNone, {}, "",
     "the cockpit: the panel windows alone, for a screen elsewhere; taps are clicks", page_asset, V},
    {"GET",  "/assets/[A-Za-z0-9._-]{1,64}", "/assets/NAME", B::kNone, {}, "",
     "the page's scripts, styles, icons and the readouts' face", page_asset, V},
    {"GET",  "/api/routes", "/api/routes", B::kNone, {}, "",
     "this table", api_routes},
    {"GET",  "/api/info", "/api/info", B::kNone, {}, "",
     "the build, the host variables with their ranges, word 175, help texts, the scenario language's commands, limits", api_info, V},
    {"GET",  "/api/modules", "/api/modules", B::kNone, {}, "",
     "the modules of the modules folder, whether each loaded, and their gauges", api_modules},
    {"POST", "/api/modules/reload", "/api/modules/reload", B::kCommand, {f::kModule}, "",
     "unloads the module and loads its file again, reopening its gauges; a file refused leaves the old one loaded", module_reload},
    {"POST", "/api/reset", "/api/reset", B::kCommand, {}, "",
     "every module loaded again, every value back to 0, replay and live link stopped; the open gauges reopen", host_reset},
    {"POST", "/api/host/restart", "/api/host/restart", B::kCommand, {}, "",
     "once a fault stopped the host thread (the state's `host`): a new one, every module loaded afresh and the open gauges reopened; replay, live link and uploaded tracks are gone", host_restart},
    {"GET",  "/api/state", "/api/state", B::kNone, {}, "",
     "the newest snapshot: tick, variables, what every open gauge shows", api_state, V},
    {"GET",  "/api/events", "/api/events", B::kNone, {}, "",
     "server-sent events, one `state` event per new snapshot; the oldest stream ends when too many are open", api_events, V},
    {"POST", "/api/gauges/open", "/api/gauges/open", B::kCommand, {f::kGauge}, "",
     "opens a gauge of a loaded module", gauge_open},
    {"POST", "/api/gauges/close", "/api/gauges/close", B::kCommand, {f::kGauge}, "",
     "closes an open gauge", gauge_close},
    {"GET",  "/api/gauges/layout", "/api/gauges/layout", B::kNone, {f::kGaugeAsked}, "",
     "an open gauge's elements and mouse areas", gauge_layout, V},
    {"GET",  "/api/gauges/hit", "/api/gauges/hit", B::kNone, {f::kGaugeAsked, f::kPointX, f::kPointY}, "",
     "what lies under a point: tooltip, cursor, element", gauge_hit},
    {"POST", "/api/gauges/click", "/api/gauges/click", B::kCommand, {f::kGauge, f::kPointX, f::kPointY}, "",
     "a left click at a point of an open gauge", gauge_click, V},
    {"GET",  "/api/gauges/frame.png", "/api/gauges/frame.png", B::kNone, {f::kGaugeAsked, f::kScale, f::kWidth, f::kHeight, f::kPicture}, "",
     "the gauge drawn through GDI at a scale or stretched to a size, as snapshot draws it (Windows build only); drawn anew only when its picture changed", gauge_frame, V},
    {"GET",  "/api/bitmaps/([A-Za-z0-9_-]{1,64})/([0-9]{1,10})\\.png", "/api/bitmaps/MODULE/ID.png", B::kNone, {f::kBitmapId}, "",
     "a module's bitmap resource as PNG", module_bitmap, V},
    {"POST", "/api/vars", "/api/vars", B::kCommand, {f::kToken, f::kVariableName, f::kValue}, "",
     "sets a host variable", var_set},
    {"GET",  "/api/vars", "/api/vars", B::kNone, {f::kVariableAsked}, "",
     "a host variable as the host holds it", var_get},
    {"GET",  "/api/words", "/api/words", B::kNone, {f::kWordIndex}, "",
     "a word of the data block", word_get},
    {"POST", "/api/words", "/api/words", B::kCommand, {f::kWordIndex, f::kWordValue}, "",
     "sets a word of the data block", word_set},
    {"POST", "/api/run", "/api/run", B::kCommand, {f::kRunning, f::kSpeed}, "",
     "runs or pauses the updates, at a pace", run_set},
    {"POST", "/api/step", "/api/step", B::kCommand, {f::kCount}, "",
     "runs that many updates", step_run},
    {"POST", "/api/transport", "/api/transport", B::kCommand, {f::kPlaying, f::kSpeed, f::kStep, f::kRow, f::kSeconds}, "",
     "the one transport of the host and a replay: the pace, a scrub to a row or a time (the gauges redrawn at once), steps forward or back through a replay, play or pause", transport_set},
    {"GET",  "/api/tracks", "/api/tracks", B::kNone, {}, "",
     "the flight tracks offered", tracks_list},
    {"POST", "/api/tracks", "/api/tracks", B::kUpload, {f::kTrackName}, "the body: the track, at most 8 MiB",
     "adds a track; past the limit the oldest not in use is dropped", track_upload},
    {"POST", "/api/replay", "/api/replay", B::kCommand, {f::kTrack, f::kRow, f::kPlaying}, "",
     "chooses a track (at its start, paused, the modules loaded afresh), moves to a row, plays it; `playing`: false lets the host run on without it", replay_set},
    {"POST", "/api/live", "/api/live", B::kCommand, {f::kListen}, "",
     "starts the live link (a replay stops; the updates run in real time)", live_start},
    {"POST", "/api/live/stop", "/api/live/stop", B::kCommand, {}, "",
     "stops the live link", live_stop},
    {"GET",  "/api/log/rows", "/api/log/rows", B::kNone, {f::kLogFrom, f::kLogAt}, "",
     "a page of the data log's rows, and where the next page starts", log_rows},
    {"GET",  "/api/log/overview", "/api/log/overview", B::kNone, {f::kLogColumns, f::kBucketRows, f::kBucketFrom}, "",
     "the whole log in 1024 to 2048 buckets of rows: each column's first, lowest, highest and last value in each", log_overview},
    {"GET",  "/api/log/data_log.txt", "/api/log/data_log.txt", B::kNone, {}, "",
     "the data log as written, streamed", log_download},
    {"GET",  "/api/log/truth", "/api/log/truth", B::kNone, {f::kLogColumns}, "",
     "the flight model's values under the log's rows when the flight replayed is a recording", log_truth},
    {"POST", "/api/panel", "/api/panel", B::kUpload, {}, "the body: a panel configuration",
     "the windows and gauges of a panel configuration, checked against the modules; the cockpit shows them from then on", panel_read},
    {"GET",  "/api/panel", "/api/panel", B::kNone, {}, "",
     "the panel configuration the cockpit shows (--panel, or the one sent last), checked against the modules", panel_held, V},
    {"GET",  "/api/panel/background", "/api/panel/background", B::kNone, {f::kPanelWindow}, "",
     "a window's bitmap, as the file next to the configuration holds it", panel_background, V},
    {"POST", "/api/console", "/api/console", B::kCommand, {}, "`text`: lines of the scenario language; `name`: a script file's name without folders, for one chosen in the page",
     "checks the lines whole and runs them on the host, as a script's next lines, with a script's messages: its output, its error, the commands done as lines, the snapshots drawn as PNG", console_run},
    {"GET",  "/api/gauges/results", "/api/gauges/results", B::kNone, {f::kGaugeAsked}, "",
     "what each element's callback of an open gauge returned at its last update, in tree order (null for none)", gauge_results},
    {"GET",  "/api/watch", "/api/watch", B::kNone, {f::kWatchAfter}, "",
     "the values watched: each series' points after that update, one per update, [update, tick, value, the flight model's value] (null for none)", watch_list},
    {"POST", "/api/watch", "/api/watch", B::kCommand, {f::kWatchKey}, "",
     "watches a value from the next update on, at most 16 at once", watch_add},
    {"POST", "/api/watch/remove", "/api/watch/remove", B::kCommand, {f::kSeriesId}, "",
     "stops watching a value", watch_remove},
    {"GET",  "/api/breakpoints", "/api/breakpoints", B::kNone, {}, "",
     "the breakpoints, in words", breakpoints_list},
    {"POST", "/api/breakpoints", "/api/breakpoints", B::kCommand, {}, "`on`: `text`, `colour` or `image` with `gauge` and `element`; `crosses` with `variable` (a name, a token or wN) and `value`; `row` or `seconds` with `value`",
     "stops the updates at the one where it happens; the state's `breaks` tell which and where", breakpoint_add},
    {"POST", "/api/breakpoints/remove", "/api/breakpoints/remove", B::kCommand, {f::kBreakpointId}, "",
     "removes a breakpoint", breakpoint_remove},
  };
  // clang-format on
  return kRoutes;
}

// Builds one table line per route, in table order, under a fixed heading of five columns. Cells
// are inserted as they are, so a summary or note must not contain a | or a line break, which would
// split the row.
std::string route_reference_markdown() {
  std::string out =
      "| method | path | key | fields | what it does |\n"
      "|---|---|---|---|---|\n";
  for (const Route& r : route_table()) {
    // The first literal is made a std::string so that each + joins text; two plain char pointers
    // cannot be added.
    out += std::string("| ") + r.method + " | `" + r.path + "` | " + key_needed_name(r.key) +
           " | " + fields_text(r.asked_fields, r.note) + " | " + r.summary + " |\n";
  }
  return out;
}

// Gives both forms of the address: the pattern is the expression requests are matched against, the
// path is the readable one with placeholders such as NAME. Fields, notes and summaries are left
// out, so a reader of this list learns which routes exist and their key, not what to send.
Json routes_json() {
  // Starting from an explicit array keeps the result a list; a default Json would be null.
  Json list = Json::array();
  for (const Route& r : route_table()) {
    list.push_back({{"method", r.method},
                    {"pattern", r.pattern},
                    {"path", r.path},
                    {"key", key_needed_name(r.key)}});
  }
  return list;
}

// Replies directly on the request's thread: the table needs nothing from the session, so there is
// no job to wait for.
void api_routes(Call& call) { reply(call, 200, Json{{"routes", routes_json()}}); }

// ---- Answers ----

void answer_from_host(Call& call, std::function<Json(Session&)> work, AnswerWhen when) {
  // What the job hands back. The status starts at 200, so work that simply returns needs to set
  // nothing but the body.
  struct Outcome {
    int status = 200;
    Json body;
  };
  // Shared between this function and the job, because the wait below can end before the job does.
  // A job that finishes late then still writes to live memory and not to a stack frame that is
  // gone. The same care applies to what work captures: references to the Call would not outlive
  // the request.
  auto outcome = std::make_shared<Outcome>();
  HostThread& engine = call.context.engine;
  HostThread::Job job = [outcome, work = std::move(work)](Session& session) {
    // A Refusal thrown here is on the host thread, where the server's own handling of refusals
    // cannot see it. It is therefore turned into data: a kNotFound becomes status 404 with its
    // message under "error", and reply sends it like any other answer.
    try {
      outcome->body = work(session);
    } catch (const Refusal& r) {
      // The enumerators are the HTTP numbers themselves, so the cast is the whole conversion.
      outcome->status = static_cast<int>(r.status);
      outcome->body = {{"error", r.what()}};
    }
  };
  // Ten seconds, the same limit for both kinds of call.
  constexpr std::chrono::milliseconds kWait(10000);
  const bool ran = when == AnswerWhen::kPublished ? engine.call_published(std::move(job), kWait)
                                                  : engine.call(std::move(job), kWait);
  // This must come before outcome is read: when the job did not complete in time it may still be
  // writing there. The throw happens on the request's thread, and the text comes from the engine,
  // which knows why it did not run the job.
  if (!ran) throw Refusal(Status::kUnavailable, engine.refusal());
  reply(call, outcome->status, outcome->body);
}

// ---- Fields ----

Json command_object(const Call& call) {
  // With false as the last argument, malformed text yields a discarded value instead of an
  // exception. An empty body, broken JSON and valid JSON of another kind, such as [1], therefore
  // all end in the same 400, and callers can look up fields knowing they have an object.
  Json body = Json::parse(call.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    throw Refusal(Status::kBadRequest, "expected a JSON object as the body");
  }
  return body;
}

// The fallback stands in only for an absent parameter, never for a bad one. With limits 1 to 10
// and a fallback of 5, no parameter gives 5, "7" gives 7, and "12" is refused. The fallback itself
// is not checked against the limits, so the caller must pass one that makes sense.
long long integer_param(const Call& call, const char* name, long long min, long long max,
                        std::optional<long long> fallback) {
  std::optional<long long> v = fallback;
  if (has_param(call, name)) {
    // Overwrites the fallback even when the text is no valid number, which leaves v empty and
    // leads to the refusal below.
    v = whole_number(param(call, name), min, max);
  }
  if (!v) {
    // The message names the parameter and its limits, for example "expected ?row= a whole number
    // from 0 to 9".
    throw Refusal(Status::kBadRequest, std::string("expected ?") + name + "= a whole number from " +
                                           std::to_string(min) + " to " + std::to_string(max));
  }
  return *v;
}

}  // namespace gaugehost::serve
