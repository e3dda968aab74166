// libFuzzer target: panel configurations, as the workbench reads a pasted panel.cfg. Any bytes are
// read as a configuration. A refusal leaves no windows and says which line; an accepted one keeps
// every limit (windows, gauges, coordinates, sizes, names), reads the same twice, and reads back
// the same when written out again as a configuration.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/serve/panel_config.h"

namespace {

using gaugehost::serve::PanelGauge;
using gaugehost::serve::PanelWindow;

bool name_within_limits(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

bool gauge_within_limits(const PanelGauge& g, int lines) {
  constexpr int limit = gaugehost::serve::kMaxPanelCoordinate;
  const auto size_ok = [](const std::optional<int>& s) { return !s || (*s >= 1 && *s <= limit); };
  return name_within_limits(g.module) && name_within_limits(g.gauge) && g.x >= -limit &&
         g.x <= limit && g.y >= -limit && g.y <= limit && size_ok(g.width) && size_ok(g.height) &&
         (g.width || !g.height) && g.line >= 1 && g.line <= lines;
}

bool same_gauges(const std::vector<PanelWindow>& a, const std::vector<PanelWindow>& b,
                 bool compare_lines) {
  if (a.size() != b.size()) return false;
  for (std::size_t w = 0; w < a.size(); ++w) {
    if (a[w].name != b[w].name || a[w].background != b[w].background ||
        a[w].gauges.size() != b[w].gauges.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a[w].gauges.size(); ++i) {
      const PanelGauge& x = a[w].gauges[i];
      const PanelGauge& y = b[w].gauges[i];
      if (x.module != y.module || x.gauge != y.gauge || x.x != y.x || x.y != y.y ||
          x.width != y.width || x.height != y.height || (compare_lines && x.line != y.line)) {
        return false;
      }
    }
  }
  return true;
}

// The windows written out as a configuration, one line a key.
std::string written_out(const std::vector<PanelWindow>& windows) {
  std::string text;
  for (const PanelWindow& w : windows) {
    text += "[" + w.name + "]\nfile=" + w.background + "\n";
    for (const PanelGauge& g : w.gauges) {
      text += "gauge00=" + g.module + "!" + g.gauge + "," + std::to_string(g.x) + "," +
              std::to_string(g.y);
      if (g.width) text += "," + std::to_string(*g.width);
      if (g.height) text += "," + std::to_string(*g.height);
      text += "\n";
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<PanelWindow> windows;
  std::string error;
  const bool accepted = gaugehost::serve::parse_panel_config(text, windows, error);
  if (!accepted) {
    if (!windows.empty() || error.empty()) std::abort();
    if (error.rfind("line ", 0) != 0 && error != "no [WindowNN] section") std::abort();
    return 0;
  }
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (windows.empty() || windows.size() > gaugehost::serve::kMaxPanelWindows) std::abort();
  for (const PanelWindow& w : windows) {
    if (w.gauges.size() > gaugehost::serve::kMaxPanelGauges) std::abort();
    for (const PanelGauge& g : w.gauges) {
      if (!gauge_within_limits(g, lines)) std::abort();
    }
  }
  std::vector<PanelWindow> again;
  std::string again_error;
  if (!gaugehost::serve::parse_panel_config(text, again, again_error) ||
      !same_gauges(windows, again, true)) {
    std::abort();  // the same text read differently
  }
  std::vector<PanelWindow> reread;
  if (!gaugehost::serve::parse_panel_config(written_out(windows), reread, again_error) ||
      !same_gauges(windows, reread, false)) {
    std::abort();  // what was read does not read back
  }
  return 0;
}
