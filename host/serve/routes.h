// The workbench's HTTP API as one table: a row per route with its method, its path, the rules of
// its fields, what it does and the function that answers it. The server registers the rows, the
// workbench's page (docs/workbench.md) shows them as gaugehost serve --routes prints them, and
// GET /api/routes hands them to tests, so a route exists, is documented and is tried in one step.
//
// A handler refuses a request by throwing Refusal, which the server answers as
// {"error": "..."} with the refusal's status; nothing compares message texts.

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "access.h"
#include "field_rules.h"
#include "json.h"
#include "log_pages.h"
#include "panel_file.h"
#include "transport.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace gaugehost::serve {

class HostThread;
class Session;

struct ServerLimits {
  static constexpr std::size_t kMaxBody = 8 << 20;          // uploads: tracks, configurations
  static constexpr std::size_t kMaxCommandBody = 64 << 10;  // JSON commands
  static constexpr int kMaxStreams = 24;
  static constexpr int kThreads = 96;
  static constexpr std::size_t kMaxHeaders = 64;
  static constexpr std::size_t kLogRowsPerPage = 5000;
};

// Why a request is refused, by the HTTP status that says it.
enum class Status {
  kBadRequest = 400,
  kNotFound = 404,
  kUnprocessable = 422,
  kUnavailable = 503,
};

struct Refusal : std::runtime_error {
  Refusal(Status s, const std::string& message) : std::runtime_error(message), status(s) {}
  Status status;
};

// What the handlers share: the host thread, and the server's own bounded state.
struct ServeContext {
  HostThread& engine;
  // Event streams open now, newest last; a stream whose flag is raised ends at its next write.
  std::mutex streams_mutex;
  std::vector<std::shared_ptr<std::atomic<bool>>> streams;
  // Module bitmaps by "module/id": they do not change once loaded.
  std::mutex bitmaps_mutex;
  std::map<std::string, std::string> bitmaps;
  LogPages log_pages;
  // The panel configuration the cockpit shows: read at start (--panel), or the one a page sent
  // last; replaced whole, never changed in place.
  std::mutex panel_mutex;
  std::shared_ptr<const HeldPanel> panel = std::make_shared<HeldPanel>();
};

// One request as a handler sees it: its parameters and, for a POST, its body (already read and
// bounded by the route's limit). The request and the answer are the HTTP library's, reached
// through the functions below.
struct Call {
  const httplib::Request& request;
  httplib::Response& response;
  ServeContext& context;
  const std::string& body;
};

using Handler = void (*)(Call&);

enum class BodyKind {
  kNone,     // GET: no body is read
  kCommand,  // a JSON object of at most kMaxCommandBody bytes
  kUpload,   // any text of at most kMaxBody bytes
};

struct Route {
  const char* method;   // "GET" or "POST"
  const char* pattern;  // the path as the library matches it (a regular expression)
  const char* path;     // the path as a reader writes it
  BodyKind body;
  std::vector<FieldRule> asked_fields;  // what the query or body holds, checked before the handler
  const char* note;                     // what else it holds, in words: an upload's body
  const char* summary;
  Handler handler;
  // The key a request needs beyond loopback: the view key reaches what the cockpit shows and
  // the gauges' own mouse areas; everything else needs the control key.
  KeyNeeded key = KeyNeeded::kControl;
};

const std::vector<Route>& route_table();
std::string route_reference_markdown();
Json routes_json();

// ---- The request and the answer, for the handlers ----
// Only the server's own file speaks the HTTP library; the handlers reach the request and the
// answer through these, so that they compile without it.
bool has_param(const Call& call, const char* name);
std::string param(const Call& call, const char* name);  // "" when absent
std::string path_group(const Call& call, int n);        // the nth group of the route's pattern
std::string request_path(const Call& call);
int answer_status(const Call& call);
void set_header(Call& call, const char* name, const std::string& value);
void set_content(Call& call, const std::string& content, const char* type);
void set_content(Call& call, const void* data, std::size_t size, const char* type);
// Writes bytes to the client; false when the client has gone.
using WriteBytes = std::function<bool(const char* data, std::size_t size)>;
// Writes the answer's bytes from `offset`, at most `length` of them; false when there is nothing
// more to send.
using SizedProvider =
    std::function<bool(std::size_t offset, std::size_t length, const WriteBytes& write)>;
// Writes the next chunk, or nothing for now; false ends the answer.
using ChunkProvider = std::function<bool(const WriteBytes& write)>;
// An answer of a known size, sent as `provide` writes it.
void set_sized_stream(Call& call, std::size_t size, const char* type, SizedProvider provide);
// An answer of no known length, sent as long as `provide` returns true; `done` is called once it
// ends, however it ends.
void set_chunked_stream(Call& call, const char* type, ChunkProvider provide,
                        std::function<void()> done);

void reply(Call& call, int status, const Json& body);
// Runs work on the host thread and answers with what it returned; 503 if it did not come round.
// A Refusal thrown by work is answered as a refusal. With kPublished, the answer comes once the
// state the work left is the one served.
enum class AnswerWhen { kRun, kPublished };
void answer_from_host(Call& call, std::function<Json(Session&)> work,
                      AnswerWhen when = AnswerWhen::kRun);

// ---- Fields: each returns the value or throws a Refusal naming the field and its rule ----
Json command_object(const Call& call);
std::string text_field(const Json& body, const char* name);
long long integer_field(const Json& body, const char* name, long long min, long long max);
std::optional<long long> optional_integer_field(const Json& body, const char* name, long long min,
                                                long long max);
std::optional<bool> optional_flag(const Json& body, const char* name);
// The same, by a field's rule: its limits and its default.
long long integer_param(const Call& call, const FieldRule& asked);
long long integer_field(const Json& body, const FieldRule& asked);
std::optional<long long> optional_integer_field(const Json& body, const FieldRule& asked);
std::string text_field(const Json& body, const FieldRule& asked);
std::optional<bool> optional_flag(const Json& body, const FieldRule& asked);
// Every field of the request against its route's field rules: a Refusal for the first that fails.
void check_fields(const Call& call, const Route& route);
// A query parameter as a whole number within [min, max]; absent: fallback (or a refusal if none).
long long integer_param(const Call& call, const char* name, long long min, long long max,
                        std::optional<long long> fallback = std::nullopt);
// Text as a whole decimal number in [min, max] (no sign but '-', no spaces, nothing after).
std::optional<long long> whole_number(const std::string& text, long long min, long long max);
// A JSON value as a whole number in [min, max], compared before any conversion.
std::optional<long long> whole_number(const Json& j, long long min, long long max);

// ---- The handlers, by area (routes_*.cpp) ----
void page_asset(Call& call);
void api_routes(Call& call);
void api_info(Call& call);
void api_modules(Call& call);
void api_state(Call& call);
void api_events(Call& call);
void gauge_open(Call& call);
void gauge_close(Call& call);
void gauge_layout(Call& call);
void gauge_hit(Call& call);
void gauge_click(Call& call);
void gauge_frame(Call& call);
void module_bitmap(Call& call);
void var_set(Call& call);
void var_get(Call& call);
void word_get(Call& call);
void word_set(Call& call);
void run_set(Call& call);
void step_run(Call& call);
void transport_set(Call& call);
void tracks_list(Call& call);
void track_upload(Call& call);
void replay_set(Call& call);
// Moves the replay to a row (HostThread::scrub), or refuses with the reason (422).
void scrub_or_refuse(HostThread& engine, long long row);
void live_start(Call& call);
// Where the live link listens, in words, and that it listens beyond this machine if it does:
// "live: listening on 0.0.0.0:5500, beyond this machine: ...". `beyond` tells which.
std::string live_listening_text(const LiveStatus& live, bool& beyond);
void live_stop(Call& call);
void log_rows(Call& call);
void log_overview(Call& call);
void log_download(Call& call);
void log_truth(Call& call);
void panel_read(Call& call);
void panel_held(Call& call);
void panel_background(Call& call);
void module_reload(Call& call);
void host_reset(Call& call);
void host_restart(Call& call);
// The developer's tools (routes_devtools.cpp): the console, and the callbacks' last results.
void console_run(Call& call);
void gauge_results(Call& call);
void watch_list(Call& call);
void watch_add(Call& call);
void watch_remove(Call& call);
void breakpoints_list(Call& call);
void breakpoint_add(Call& call);
void breakpoint_remove(Call& call);
// The scenario language's commands as the console completes them: name, usage, help, and each
// argument's kind, name and keyword.
Json commands_json();

// The range [min, max, step] a slider of a host variable spans, from the variable's meaning, and
// the decimals its value is shown with.
struct VariableRange {
  double min;
  double max;
  double step;
  int decimals;
};
std::optional<VariableRange> variable_range(const std::string& name);
VariableRange word175_range();

}  // namespace gaugehost::serve
