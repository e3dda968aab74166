// Gauges: opening and closing them, their layout, what lies under a point, clicks, pictures
// drawn through GDI, and the modules' bitmaps.

#include "host_thread.h"
#include "routes.h"
#include "views.h"

namespace gaugehost::serve {
namespace {

// The bound on a point's coordinates in both directions. It fits an int, so the casts below lose
// nothing, and points left of or above the origin are allowed.
constexpr long long kFarthestPoint = 100000;
// Counts pictures, not bytes. Nothing is dropped to make room: once this many are kept, further
// ones are fetched through the host each time.
constexpr std::size_t kMostBitmapsKept = 1024;

void open_or_close(Call& call, bool open) {
  const std::string id = text_field(command_object(call), "gauge");
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, open, id](Session& session) {
    std::string error;
    // Only the chosen one of the two calls runs; its failure is a 404 with its own error text, and
    // the engine is then not told of a change.
    if (!(open ? session.gauges().open(id, error) : session.gauges().close(id, error))) {
      throw Refusal(Status::kNotFound, error);
    }
    engine.gauges_changed();
    return Json{{"open", session.gauges().open_gauges()}};
  });
}

}  // namespace

void gauge_open(Call& call) { open_or_close(call, true); }
void gauge_close(Call& call) { open_or_close(call, false); }

void gauge_layout(Call& call) {
  const std::string id = param(call, "gauge");
  answer_from_host(call, [id](Session& session) {
    GaugeLayout layout;
    if (!session.gauges().layout(id, layout))
      throw Refusal(Status::kNotFound, "no open gauge " + id);
    return to_json(layout);
  });
}

void gauge_hit(Call& call) {
  const std::string id = param(call, "gauge");
  const int x = static_cast<int>(integer_param(call, "x", -kFarthestPoint, kFarthestPoint));
  const int y = static_cast<int>(integer_param(call, "y", -kFarthestPoint, kFarthestPoint));
  answer_from_host(call, [id, x, y](Session& session) {
    // Only asks what is there: unlike gauge_click, it does not notify the engine.
    GaugeHit hit;
    if (!session.gauges().hit(id, x, y, hit))
      throw Refusal(Status::kNotFound, "no open gauge " + id);
    return to_json(hit);
  });
}

void gauge_click(Call& call) {
  const Json body = command_object(call);
  const std::string id = text_field(body, "gauge");
  const int x = static_cast<int>(integer_field(body, "x", -kFarthestPoint, kFarthestPoint));
  const int y = static_cast<int>(integer_field(body, "y", -kFarthestPoint, kFarthestPoint));
  HostThread& engine = call.context.engine;
  answer_from_host(call, [&engine, id, x, y](Session& session) {
    std::string error;
    const bool clicked = session.gauges().click(id, x, y, error);
    // An error and an unanswered click differ: only a filled error is a 404, while false without
    // one is a normal answer with `clicked` false.
    if (!error.empty()) throw Refusal(Status::kNotFound, error);
    // Comes before next_picture() is read, so that `shown_from` is taken after the engine has
    // heard of the click.
    if (clicked) engine.clicked();
    return Json{{"clicked", clicked}, {"shown_from", engine.next_picture()}};
  });
}

void gauge_frame(Call& call) {
  // Asked before any parameter is read, so without a renderer even a malformed request gets this
  // 404.
  if (!GaugeViews::can_render()) {
    throw Refusal(Status::kNotFound,
                  "this build has no GDI renderer: the page draws gauges itself");
  }
  const std::string id = param(call, "gauge");
  // At a scale, or at the size the page shows the gauge at, in its screen's pixels.
  DrawSize size;
  size.scale = static_cast<int>(integer_param(call, "scale", 1, ServerLimits::kMaxScale, 1));
  // 0 stands for a side not given, since a given one starts at 1.
  size.width = static_cast<int>(integer_param(call, "w", 1, ServerLimits::kMaxSide, 0));
  size.height = static_cast<int>(integer_param(call, "h", 1, ServerLimits::kMaxSide, 0));
  // Asks has_param because scale is 1 by default: an explicit scale=1 with w=200 is refused, while
  // w=200 alone passes.
  if (has_param(call, "scale") && (size.width > 0 || size.height > 0)) {
    throw Refusal(Status::kBadRequest, "expected ?scale= or a size ?w=, ?h=, not both");
  }
  const auto picture = static_cast<std::uint64_t>(integer_param(call, "picture", 0, 1LL << 62, 0));
  std::string png;
  std::uint64_t at = 0;
  std::string error;
  // Goes to the engine directly, not through answer_from_host, because the answer is a picture and
  // not JSON. The wait is limited to 10 seconds.
  switch (call.context.engine.frame(id, size, picture, png, at, error,
                                    std::chrono::milliseconds(10000))) {
    case HostThread::FrameResult::kBusy:
      throw Refusal(Status::kUnavailable, error);
    case HostThread::FrameResult::kNotDrawn:
      throw Refusal(Status::kNotFound, error);
    case HostThread::FrameResult::kDrawn:
      break;
  }
  set_content(call, png, "image/png");
  // The body is the bare PNG, so the picture's number has to travel in a header.
  set_header(call, "X-Picture", std::to_string(at));
  set_header(call, "Cache-Control", "no-store");
}

// Module bitmaps by module and resource identifier; they do not change, so they are kept.
void module_bitmap(Call& call) {
  const std::string module = path_group(call, 1);
  // The range is that of 32 bits, so the cast to uint32_t further down cannot cut an identifier
  // short.
  const auto id = whole_number(path_group(call, 2), 0, 0xFFFFFFFFLL);
  if (!id) throw Refusal(Status::kBadRequest, "expected a resource identifier up to 4294967295");
  const std::string key = module + "/" + std::to_string(*id);
  ServeContext& context = call.context;
  {
    // Held while the found picture is handed over, as `found` points into the map, and released
    // before the host is asked, so a slow fetch does not block other requests.
    std::lock_guard<std::mutex> lock(context.bitmaps_mutex);
    const auto found = context.bitmaps.find(key);
    if (found != context.bitmaps.end()) {
      set_content(call, found->second, "image/png");
      return;
    }
  }
  // Shared between this handler and the work on the host, so the string lives as long as either
  // still holds it.
  auto png = std::make_shared<std::string>();
  answer_from_host(call, [module, id = static_cast<std::uint32_t>(*id), png](Session& session) {
    std::string error;
    if (!session.gauges().bitmap_png(module, id, *png, error))
      throw Refusal(Status::kNotFound, error);
    return Json::object();
  });
  // A refusal has already been written as the answer; going on would keep an unfilled picture and
  // send it in the refusal's place.
  if (answer_status(call) != 200) return;
  {
    std::lock_guard<std::mutex> lock(context.bitmaps_mutex);
    // Two requests may both miss and fetch the same bitmap; the later one then stores the same
    // bytes again.
    if (context.bitmaps.size() < kMostBitmapsKept) context.bitmaps[key] = *png;
  }
  // Replaces the empty JSON object that answer_from_host left as the answer.
  set_content(call, *png, "image/png");
}

}  // namespace gaugehost::serve
