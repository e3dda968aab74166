// Panel configurations as an aircraft's panel.cfg writes them, read for the workbench's panel
// windows: the [WindowNN] sections and, in each, its gauges (gaugeNN=module!gauge, x, y[, w[, h]])
// and its background bitmap (file=NAME.bmp), and [Window Titles], whose WindowNN=title rows name
// the windows. Everything else (other sections, size_mm, position, other keys) is read past.
// Comments start with // or ;.

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gaugehost::serve {

struct PanelGauge {
  std::string module;  // as the configuration names it: the module's file name without .gau
  std::string gauge;
  int x = 0;
  int y = 0;
  std::optional<int> width;  // absent: the gauge's own size; width alone keeps its proportions
  std::optional<int> height;
  int line = 0;
};

struct PanelWindow {
  std::string name;        // the section's name, e.g. "Window00"
  std::string title;       // from [Window Titles], "" if it gives none
  std::string background;  // file= value, "" if none
  std::vector<PanelGauge> gauges;
};

// Limits that keep a pasted configuration from growing without bound.
constexpr std::size_t kMaxPanelWindows = 64;
constexpr std::size_t kMaxPanelGauges = 256;  // per window
constexpr int kMaxPanelCoordinate = 16384;
constexpr std::size_t kMaxPanelTitle = 128;  // characters of a window's title

// Reads a configuration. On failure returns false with every line it refuses (the first 20),
// "line N: expected ...; line M: ...".
bool parse_panel_config(const std::string& text, std::vector<PanelWindow>& out, std::string& error);

}  // namespace gaugehost::serve
