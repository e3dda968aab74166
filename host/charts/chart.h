// Charts of a recorded flight: corvane's data_log.txt drawn as a stack of small panels over the
// row index, written as SVG (both builds) or PNG (Windows build, through GDI).
//
//   chart.h          the chart as shapes in pixels, laid out once and drawn alike by both writers
//   chart_axes.cpp   axis ranges, ticks and their labels
//   chart_layout.cpp which panels, where, and the points of each series
//   chart_svg.cpp    SVG text of the shapes
//   chart_paint_*    the picture of the shapes (GDI in the Windows build)
//   chart.cpp        a log file to a chart file

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/render/render.h"
#include "log_reader.h"

namespace gaugehost {

// What a pilot reads a column in, on the US panels or the metric ones; "" if it has no unit.
std::string chart_unit(LogColumn column);

// ---- The chart ---------------------------------------------------------------------------------

using Colour = std::uint32_t;  // 0x00RRGGBB, as in Picture

struct ChartPoint {
  double x = 0;
  double y = 0;

  auto operator<=>(const ChartPoint&) const = default;
};

struct ChartBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

enum class Anchor { kStart, kMiddle, kEnd };

struct FilledBox {
  ChartBox box;
  Colour fill = 0;
  std::optional<Colour> outline;  // one pixel, inside the box
};
struct Line {
  ChartPoint from;
  ChartPoint to;
  Colour colour = 0;
  double width = 1;
  bool dashed = false;
};
// One unbroken run of a series; a run of one point is drawn as a dot. A run of the flight
// model's values (drawn under the log's) is marked as such.
struct Trace {
  LogColumn column = LogColumn::kAlt;
  Colour colour = 0;
  double width = 2;
  std::vector<ChartPoint> points;
  bool model = false;
};
// Text on a baseline at `at`, in a sans-serif face of `size` pixels (em height).
struct Label {
  ChartPoint at;
  std::string text;  // UTF-8
  double size = 12;
  Anchor anchor = Anchor::kStart;
  Colour colour = 0;
  bool bold = false;
};
using Shape = std::variant<FilledBox, Line, Trace, Label>;

struct ChartPanel {
  std::string name;
  ChartBox plot;                  // the area the series are drawn in
  std::vector<LogColumn> series;  // those charted, in legend order
  std::vector<Colour> colours;    // of each series
  double y_min = 0;
  double y_max = 0;
};

// The whole picture, in pixels from the top left; shapes are drawn in order.
struct Chart {
  int width = 0;
  int height = 0;
  Colour background = 0xFFFFFF;
  std::vector<ChartPanel> panels;
  std::vector<Shape> shapes;
};

// ---- Laying out ---------------------------------------------------------------------------------

// How a log ends.
struct LogEnding {
  bool ended = false;  // with its last line
  bool cut = false;    // in a row cut off before its line end
};

// The rows of a log, read as often as the layout asks (twice: once for the ranges of the values,
// once for their points), so that a chart needs no memory per row. visit is called for each row
// in order, and ending tells afterwards how the log ends; false with a reason if the rows cannot
// be read.
using LogRows = std::function<bool(const std::function<void(const LogRow&)>& visit,
                                   LogEnding& ending, std::string& error)>;

// Lays out the chart of a log: altitude, airspeeds, climb, g-load, roll rate with pitch and AoA,
// then the engine panels of the columns that are not zero throughout. title_name names the log in
// the title (the file name, without its folder). A long log keeps, of every series, the first,
// lowest, highest and last point of each pixel column.
// With truth, the flight model's values are drawn under the log's, as thin lines.
struct ChartTruth;
bool lay_out_chart(const LogRows& rows, const std::string& title_name, Chart& out,
                   std::string& error, const ChartTruth* truth = nullptr);
Chart lay_out_chart(const DataLog& log, const std::string& title_name);

// ---- Writing -----------------------------------------------------------------------------------

std::string chart_svg(const Chart& chart);

// Draws the chart into a picture: GDI in the Windows build; elsewhere it fails and says so.
bool paint_chart(const Chart& chart, Picture& out, std::string& error);

// Reads the log at log_path and writes its chart to output_path, as SVG or PNG by the name's
// extension; with a recording, the flight model's values of it under the log's. The file appears
// whole or not at all.
bool write_chart(const std::string& log_path, const std::string& output_path, std::string& error,
                 const std::string& recording_path = "");

}  // namespace gaugehost
