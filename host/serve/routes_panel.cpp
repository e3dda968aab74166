// Panel configurations: read here, checked against the modules, laid out by the page.

#include <algorithm>

#include "panel_config.h"
#include "routes.h"
#include "session.h"

namespace gaugehost::serve {
namespace {

// Why a gauge of the configuration cannot be shown, or "" if it can.
std::string gauge_problem(const PanelGauge& g, const std::vector<ModuleEntry>& modules) {
  const auto m = std::find_if(modules.begin(), modules.end(),
                              [&](const ModuleEntry& e) { return e.name == g.module; });
  if (m == modules.end()) return "no module " + g.module + " in the modules folder";
  if (std::find(m->gauges.begin(), m->gauges.end(), g.gauge) == m->gauges.end()) {
    return "module " + g.module + " has no gauge " + g.gauge;
  }
  return "";
}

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

}  // namespace

void panel_read(Call& call) {
  std::vector<PanelWindow> windows;
  std::string error;
  if (!parse_panel_config(call.body, windows, error)) {
    throw Refusal(Status::kUnprocessable, error);
  }
  answer_from_host(call, [windows](Session& session) {
    const std::vector<ModuleEntry> modules = session.files().entries();
    Json list = Json::array();
    for (const PanelWindow& w : windows) {
      Json gauges = Json::array();
      for (const PanelGauge& g : w.gauges)
        gauges.push_back(gauge_json(g, gauge_problem(g, modules)));
      list.push_back({{"name", w.name},
                      {"title", w.title},
                      {"background", w.background},
                      {"background_line", w.background_line},
                      {"gauges", gauges}});
    }
    return Json{{"windows", list}};
  });
}

}  // namespace gaugehost::serve
