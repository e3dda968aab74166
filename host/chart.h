// Charts of a recorded flight: corvane's data_log.txt read back and drawn as a stack of small
// panels over the row index, written as SVG (both builds) or PNG (Windows build, through GDI).
//
//   - the log: its columns, and the reader that checks a file line by line;
//   - the chart: a list of shapes in pixels, laid out once and drawn alike by both writers;
//   - writing: SVG text here, PNG through the painter of this build.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "render.h"

namespace gaugehost {

// ---- The log -----------------------------------------------------------------------------------

// The columns of a log row, in the order the recorder writes them.
enum class LogColumn {
  kIndex,
  kTas,
  kIas,
  kMach,
  kAlt,
  kPitch,
  kAoa,
  kBeta,
  kClimb,
  kGforc,
  kRoll,
  kHp,
  kThrst,
  kCn1,
  kCn2,
  kJetlb,
  kTorque,
  kCount
};
constexpr std::size_t kLogColumnCount = static_cast<std::size_t>(LogColumn::kCount);

struct LogColumnInfo {
  const char* name;  // as in the header line
  bool integer;      // written with %d: the value truncated toward zero
  const char* unit;  // what a pilot reads it in, on the US panels or the metric ones; "" if none
};
extern const std::array<LogColumnInfo, kLogColumnCount> kLogColumns;
inline const LogColumnInfo& column_info(LogColumn c) {
  return kLogColumns[static_cast<std::size_t>(c)];
}

struct DataLog {
  using Row = std::array<double, kLogColumnCount>;
  std::vector<Row> rows;
  bool ended = false;  // the recording was closed with "End recording" (else it was cut off)

  double at(std::size_t row, LogColumn c) const { return rows[row][static_cast<std::size_t>(c)]; }
};

// Reads a recording: "Recording Enabled", the header line, rows of 17 tab-separated numbers
// padded with spaces, and "End recording" unless the recording was cut off; lines end in CR LF or
// LF. On failure returns false with "path:line: expected ...". Fractional columns may hold nan or
// inf (a host value the recorder printed as it was); integer columns hold whole numbers only.
bool parse_data_log(const std::string& path, const std::string& text, DataLog& out,
                    std::string& error);

// ---- The chart ---------------------------------------------------------------------------------

using Colour = std::uint32_t;  // 0x00RRGGBB, as in Picture

struct ChartPoint {
  double x = 0;
  double y = 0;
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
// One unbroken run of a series; a run of one point is drawn as a dot.
struct Trace {
  LogColumn column = LogColumn::kAlt;
  Colour colour = 0;
  double width = 2;
  std::vector<ChartPoint> points;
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

// Lays out the chart of a log: altitude, airspeeds, climb, g-load, roll rate with pitch and AoA,
// then the engine panels of the columns that are not zero throughout. title_name names the log in
// the title (the file name, without its folder).
Chart lay_out_chart(const DataLog& log, const std::string& title_name);

// ---- Writing -----------------------------------------------------------------------------------

std::string chart_svg(const Chart& chart);

// Draws the chart into a picture: GDI in the Windows build; elsewhere it fails and says so.
bool paint_chart(const Chart& chart, Picture& out, std::string& error);

// paint_chart, then write_png.
bool write_chart_png(const Chart& chart, const std::string& path, std::string& error);

// Reads the log at log_path and writes its chart to output_path, as SVG or PNG by the name's
// extension. The file appears whole or not at all.
bool write_chart(const std::string& log_path, const std::string& output_path, std::string& error);

}  // namespace gaugehost
