// Panel configurations: read here, checked against the modules, laid out by the page; the one
// held for the cockpit (--panel, or the one a page sent last) and its windows' bitmaps.

#include <algorithm>
#include <memory>
#include <mutex>

#include "panel_config.h"
#include "routes.h"
#include "session.h"

namespace gaugehost::serve {
namespace {

// Why a gauge of the configuration cannot be shown, or "" if it can.
std::string gauge_problem(const PanelGauge& g, const std::vector<ModuleEntry>& modules) {
  // Names must match exactly. The module is looked up first because its gauge list can be searched
  // only once it is found.
  const auto m = std::find_if(modules.begin(), modules.end(),
                              [&](const ModuleEntry& e) { return e.name == g.module; });
  if (m == modules.end()) return "no module " + g.module + " in the modules folder";
  if (std::find(m->gauges.begin(), m->gauges.end(), g.gauge) == m->gauges.end()) {
    return "module " + g.module + " has no gauge " + g.gauge;
  }
  return "";
}

// The id joins module and gauge, so "fuel" and "main" give "fuel!main". A size the configuration
// leaves out is sent as null, and "problem" appears only when there is one.
Json gauge_json(const PanelGauge& g, const std::string& problem) {
  Json j = {{"id", g.module + "!" + g.gauge},
            {"module", g.module},
            {"gauge", g.gauge},
            {"x", g.x},
            {"y", g.y},
            {"line", g.line}};
  j["w"] = g.width ? Json(*g.width) : Json(nullptr);
  j["h"] = g.height ? Json(*g.height) : Json(nullptr);
  if (!problem.empty()) j["problem"] = problem;
  return j;
}

// The windows of a configuration, each gauge checked against the modules; with the server's
// bitmaps of them, when it holds them.
Json windows_json(const HeldPanel& panel, const std::vector<ModuleEntry>& modules) {
  Json list = Json::array();
  for (std::size_t i = 0; i < panel.windows.size(); ++i) {
    const PanelWindow& w = panel.windows[i];
    Json gauges = Json::array();
    for (const PanelGauge& g : w.gauges) gauges.push_back(gauge_json(g, gauge_problem(g, modules)));
    Json j = {{"name", w.name},
              {"title", w.title},
              {"background", w.background},
              {"background_line", w.background_line},
              {"gauges", gauges}};
    const bool held = i < panel.backgrounds.size() && !panel.backgrounds[i].empty();
    j["background_url"] =
        held ? Json("/api/panel/background?window=" + std::to_string(i)) : Json(nullptr);
    if (i < panel.background_problems.size() && !panel.background_problems[i].empty()) {
      j["background_problem"] = panel.background_problems[i];
    }
    list.push_back(std::move(j));
  }
  return list;
}

std::shared_ptr<const HeldPanel> held_panel(ServeContext& context) {
  std::lock_guard<std::mutex> lock(context.panel_mutex);
  return context.panel;
}

}  // namespace

// The configuration is checked, answered, and held for the cockpit from then on (its bitmaps
// stay with the page that sent it).
void panel_read(Call& call) {
  auto panel = std::make_shared<HeldPanel>();
  std::string error;
  if (!parse_panel_config(call.body, panel->windows, error)) {
    throw Refusal(Status::kUnprocessable, error);
  }
  answer_from_host(call, [panel](Session& session) {
    return Json{{"windows", windows_json(*panel, session.files().entries())}};
  });
  if (answer_status(call) != 200) return;
  std::lock_guard<std::mutex> lock(call.context.panel_mutex);
  call.context.panel = panel;
}

void panel_held(Call& call) {
  const std::shared_ptr<const HeldPanel> panel = held_panel(call.context);
  answer_from_host(call, [panel](Session& session) {
    return Json{{"windows", windows_json(*panel, session.files().entries())},
                {"source", panel->source}};
  });
}

void panel_background(Call& call) {
  const std::shared_ptr<const HeldPanel> panel = held_panel(call.context);
  static_assert(fields::kLastPanelWindow + 1 == kMaxPanelWindows);
  const auto window = static_cast<std::size_t>(integer_param(call, fields::kPanelWindow));
  if (window >= panel->backgrounds.size() || panel->backgrounds[window].empty()) {
    throw Refusal(Status::kNotFound,
                  "the server holds no bitmap of window " + std::to_string(window));
  }
  // The configuration may be replaced meanwhile: the answer holds the one it was read from.
  set_content(call, panel->backgrounds[window], "image/bmp");
  set_header(call, "Cache-Control", "no-cache");
}

}  // namespace gaugehost::serve
