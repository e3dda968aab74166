// Laying out a chart: a first pass over the rows finds the range of every column, which decides
// the panels, their axes and the margins; a second pass places every row's points, thinned to
// what a pixel column can show; then the shapes are made in drawing order.

#include <algorithm>
#include <array>
#include <cmath>

#include "chart.h"
#include "chart_axes.h"
#include "chart_truth.h"

namespace gaugehost {

std::string chart_unit(LogColumn column) {
  const data_log::Column& c = log_column(column);
  if (std::string(c.us_unit) == c.metric_unit) return c.us_unit;
  return std::string(c.us_unit) + " or " + c.metric_unit;
}

namespace {

// ---- What the chart shows -----------------------------------------------------------------------

// The panels, top to bottom; each draws the columns that the log's format gives it. The engine
// panels are shown only for the columns that are not zero throughout: a piston aircraft records
// no thrust, a jet no horsepower.
struct PanelKind {
  data_log::Plot plot;
  const char* name;
  bool engine;
};
constexpr PanelKind kPanelKinds[] = {
    {data_log::Plot::kAltitude, "Altitude", false},
    {data_log::Plot::kAirspeed, "Airspeed", false},
    {data_log::Plot::kVerticalSpeed, "Vertical speed", false},
    {data_log::Plot::kLoadFactor, "Load factor", false},
    {data_log::Plot::kAttitude, "Attitude", false},
    {data_log::Plot::kPower, "Power", true},
    {data_log::Plot::kTorque, "Torque", true},
    {data_log::Plot::kThrust, "Thrust", true},
    {data_log::Plot::kFanSpeed, "Fan speed", true},
};
static_assert(std::size(kPanelKinds) == static_cast<std::size_t>(data_log::Plot::kCount) - 1,
              "a panel for every plot a column names");

// The columns a panel draws, in the order of their places.
std::vector<LogColumn> series_of(data_log::Plot plot) {
  std::vector<const data_log::Column*> columns;
  for (const data_log::Column& c : data_log::kColumns) {
    if (c.series.plot == plot) columns.push_back(&c);
  }
  std::sort(columns.begin(), columns.end(),
            [](const data_log::Column* a, const data_log::Column* b) {
              return a->series.place < b->series.place;
            });
  std::vector<LogColumn> series;
  for (const data_log::Column* c : columns) series.push_back(c->id);
  return series;
}

constexpr int kWidth = 1100;
constexpr int kRightMargin = 24;
constexpr int kTitleHeight = 58;
constexpr int kHeaderHeight = 24;  // the panel's name and legend, above its plot
constexpr int kPlotHeight = 112;
constexpr int kPanelGap = 12;
constexpr int kBottomHeight = 52;  // index tick labels and the axis name

constexpr Colour kText = 0x202020;
constexpr Colour kQuiet = 0x606060;
constexpr Colour kWarning = 0xB00020;
constexpr Colour kPlotFill = 0xF7F7F7;
constexpr Colour kFrame = 0x9A9A9A;
constexpr Colour kGrid = 0xDDDDDD;
constexpr Colour kZero = 0x8A8A8A;

constexpr double kTitleSize = 18;
constexpr double kNoteSize = 12;
constexpr double kNameSize = 13;
constexpr double kLegendSize = 12;
constexpr double kTickSize = 11;

// A value the host could never have meant (nan, inf, or beyond any reading of a flight) is left
// out of the chart, as a gap in its series, so that it neither flattens the axis nor overflows it.
constexpr double kPlottable = 1e12;
bool plottable(double v) { return std::isfinite(v) && std::fabs(v) <= kPlottable; }

// ---- Text ---------------------------------------------------------------------------------------

// Characters of UTF-8 text, for estimating its width.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A generous width of text in a sans-serif face: so that what follows it never overlaps it.
double text_width(const std::string& text, double size, bool bold = false) {
  return static_cast<double>(characters(text)) * size * (bold ? 0.66 : 0.6);
}

// The length of a valid UTF-8 character at text[i] (no overlong forms, surrogates or code points
// beyond U+10FFFF), or 0.
std::size_t utf8_length(const std::string& text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  const std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
  if (length == 0 || i + length > text.size() || (length > 1 && c < 0xC2) || c > 0xF4) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  if (length > 2) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) || (c == 0xF0 && next < 0x90) ||
        (c == 0xF4 && next >= 0x90)) {
      return 0;
    }
  }
  return length;
}

// Text as it may appear in the picture: valid UTF-8 without control characters; anything else
// (a file name in another encoding) shows as '?'.
std::string clean_text(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = utf8_length(text, i);
    const auto c = static_cast<unsigned char>(text[i]);
    if (length == 0 || (length == 1 && (c < 0x20 || c == 0x7F))) {
      out += '?';
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string shortened(const std::string& text, std::size_t most) {
  if (characters(text) <= most) return text;
  std::string out;
  std::size_t kept = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++kept > most - 1) break;
    out += c;
  }
  return out + "\u2026";
}

std::string count_of(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Pixel centres for one-pixel lines, so that they fall on a single row or column.
double pixel_centre(double v) { return std::floor(v) + 0.5; }

// ---- The first pass: ranges ---------------------------------------------------------------------

struct Ranges {
  std::size_t rows = 0;
  double index_lo = INFINITY;
  double index_hi = -INFINITY;
  std::array<double, kLogColumnCount> lo;
  std::array<double, kLogColumnCount> hi;
  std::array<bool, kLogColumnCount> nonzero{};

  Ranges() {
    lo.fill(INFINITY);
    hi.fill(-INFINITY);
  }
  // The model's values over the log's rows widen its columns' ranges.
  void add_truth(const ChartTruth& truth) {
    for (std::size_t c = 0; c < kLogColumnCount; ++c) {
      const std::vector<double>& values = truth.columns[c];
      for (std::size_t u = 0; u < values.size(); ++u) {
        const double index = truth.index_of(static_cast<double>(u));
        if (index < index_lo || index > index_hi || !plottable(values[u])) continue;
        lo[c] = std::min(lo[c], values[u]);
        hi[c] = std::max(hi[c], values[u]);
      }
    }
  }
  void add(const LogRow& row) {
    ++rows;
    const double index = row[static_cast<std::size_t>(LogColumn::kIndex)];
    index_lo = std::min(index_lo, index);
    index_hi = std::max(index_hi, index);
    for (std::size_t c = 0; c < kLogColumnCount; ++c) {
      if (!plottable(row[c])) continue;
      lo[c] = std::min(lo[c], row[c]);
      hi[c] = std::max(hi[c], row[c]);
      if (row[c] != 0) nonzero[c] = true;
    }
  }
};

// ---- The second pass: points --------------------------------------------------------------------

// The points of one series as runs, each run thinned to the first, lowest, highest and last point
// of every pixel column, so that a long recording keeps its peaks without a point per row.
class SeriesPoints {
 public:
  SeriesPoints(const ChartBox& plot, const Axis& x_axis, const Axis& y_axis)
      : plot_(plot), x_axis_(x_axis), y_axis_(y_axis) {}

  void add(double index, double value) {
    if (!plottable(value)) {
      flush();
      in_run_ = false;
      return;
    }
    if (!in_run_) {
      runs_.emplace_back();
      in_run_ = true;
    }
    const double x_span = x_axis_.max - x_axis_.min;
    const double y_span = y_axis_.max - y_axis_.min;
    const ChartPoint p = {plot_.x + plot_.width * (index - x_axis_.min) / x_span,
                          plot_.y + plot_.height * (y_axis_.max - value) / y_span};
    if (count_ > 0 && std::floor(first_.x) != std::floor(p.x)) flush();
    if (count_ == 0) {
      first_ = low_ = high_ = p;
      low_at_ = high_at_ = 0;
    } else {
      // The lowest value is the first with the greatest y; the highest the last with the least.
      if (p.y > low_.y) {
        low_ = p;
        low_at_ = count_;
      }
      if (p.y <= high_.y) {
        high_ = p;
        high_at_ = count_;
      }
    }
    last_ = p;
    ++count_;
  }

  std::vector<std::vector<ChartPoint>> finish() {
    flush();
    return std::move(runs_);
  }

 private:
  void flush() {
    if (count_ == 0) return;
    struct Kept {
      std::size_t at;
      ChartPoint point;
    };
    Kept kept[] = {{0, first_}, {low_at_, low_}, {high_at_, high_}, {count_ - 1, last_}};
    std::sort(std::begin(kept), std::end(kept),
              [](const Kept& a, const Kept& b) { return a.at < b.at; });
    std::vector<ChartPoint>& run = runs_.back();
    for (std::size_t i = 0; i < std::size(kept); ++i) {
      if (i == 0 || kept[i].at != kept[i - 1].at) run.push_back(kept[i].point);
    }
    count_ = 0;
  }

  ChartBox plot_;
  const Axis& x_axis_;
  const Axis& y_axis_;
  std::vector<std::vector<ChartPoint>> runs_;
  bool in_run_ = false;
  std::size_t count_ = 0;  // points in the current pixel column
  ChartPoint first_, low_, high_, last_;
  std::size_t low_at_ = 0;
  std::size_t high_at_ = 0;
};

// ---- Shapes -------------------------------------------------------------------------------------

struct PlannedPanel {
  ChartPanel panel;
  Axis axis;
  std::vector<std::vector<std::vector<ChartPoint>>> runs;        // of each series
  std::vector<std::vector<std::vector<ChartPoint>>> model_runs;  // of the model, under them
};

// A lighter tint of a series' colour, for the model's line under it.
Colour tint(Colour c) {
  const auto mix = [](unsigned v) { return (v + 2 * 255) / 3; };
  return mix(c >> 16 & 0xFF) << 16 | mix(c >> 8 & 0xFF) << 8 | mix(c & 0xFF);
}

std::vector<PlannedPanel> plan_panels(const Ranges& ranges) {
  std::vector<PlannedPanel> planned;
  for (const PanelKind& kind : kPanelKinds) {
    PlannedPanel p;
    p.panel.name = kind.name;
    double lo = INFINITY;
    double hi = -INFINITY;
    for (LogColumn column : series_of(kind.plot)) {
      const auto c = static_cast<std::size_t>(column);
      if (kind.engine && !ranges.nonzero[c]) continue;
      p.panel.series.push_back(column);
      p.panel.colours.push_back(log_column(column).series.colour);
      lo = std::min(lo, ranges.lo[c]);
      hi = std::max(hi, ranges.hi[c]);
    }
    if (p.panel.series.empty()) continue;
    p.axis = value_axis(lo, hi);
    p.panel.y_min = p.axis.min;
    p.panel.y_max = p.axis.max;
    planned.push_back(std::move(p));
  }
  return planned;
}

// The left margin holds the widest tick label.
double left_margin(const std::vector<PlannedPanel>& planned) {
  double widest = 0;
  for (const PlannedPanel& p : planned) {
    for (const std::string& label : p.axis.labels) {
      widest = std::max(widest, text_width(label, kTickSize));
    }
  }
  return std::clamp(std::ceil(widest) + 16, 64.0, 220.0);
}

// The title: which log, how many rows over which indexes; then how to read the units, and how
// the recording ended if it did not end with its last line.
void add_title(Chart& chart, const Ranges& ranges, LogEnding ending, const std::string& name,
               double left) {
  std::string title = shortened(clean_text(name), 60) + " \u2014 ";
  if (ranges.rows == 0) {
    title += "no rows";
  } else {
    title += count_of(ranges.rows, "row", "rows") + ", index " + fixed(ranges.index_lo, 0);
    if (ranges.index_hi != ranges.index_lo) title += " to " + fixed(ranges.index_hi, 0);
  }
  chart.shapes.push_back(Label{{left, 26}, title, kTitleSize, Anchor::kStart, kText, true});
  chart.shapes.push_back(Label{{left, 46},
                               "Units as the recording panel showed them: US mph, ft, ft/min; "
                               "metric km/h, m, m/s",
                               kNoteSize,
                               Anchor::kStart,
                               kQuiet,
                               false});
  if (ending.cut || !ending.ended) {
    const std::string note = ending.cut ? "Recording cut off in a row, which is left out"
                                        : "Recording cut off: no \u2018End recording\u2019 line";
    chart.shapes.push_back(
        Label{{double(kWidth - kRightMargin), 46}, note, kNoteSize, Anchor::kEnd, kWarning, false});
  }
}

// The panel's header: its name, then a sample of each series' line with the column's name and,
// where one is known, its units; units that all series share are named once, at the end.
void add_legend(Chart& chart, const ChartPanel& panel, double top) {
  const double baseline = top + 16;
  double x = panel.plot.x;
  chart.shapes.push_back(Label{{x, baseline}, panel.name, kNameSize, Anchor::kStart, kText, true});
  x += text_width(panel.name, kNameSize, true) + 18;
  std::string shared = chart_unit(panel.series.front());
  for (LogColumn c : panel.series) {
    if (chart_unit(c) != shared) shared.clear();
  }
  for (std::size_t i = 0; i < panel.series.size(); ++i) {
    const std::string unit = chart_unit(panel.series[i]);
    const double swatch_y = baseline - 4;
    chart.shapes.push_back(Line{{x, swatch_y}, {x + 22, swatch_y}, panel.colours[i], 3, false});
    x += 28;
    std::string text = log_column(panel.series[i]).name;
    if (shared.empty() && !unit.empty()) text += " (" + unit + ")";
    chart.shapes.push_back(Label{{x, baseline}, text, kLegendSize, Anchor::kStart, kText, false});
    x += text_width(text, kLegendSize) + 18;
  }
  if (!shared.empty()) {
    chart.shapes.push_back(
        Label{{x, baseline}, "(" + shared + ")", kLegendSize, Anchor::kStart, kQuiet, false});
  }
}

// A panel's plot: its box, grid lines and tick labels, the zero line, and its series.
void add_plot(Chart& chart, PlannedPanel& p, const Axis& x_axis, std::size_t rows) {
  const ChartBox& plot = p.panel.plot;
  chart.shapes.push_back(FilledBox{plot, kPlotFill, kFrame});
  const double y_span = p.axis.max - p.axis.min;
  for (std::size_t i = 0; i < p.axis.ticks.size(); ++i) {
    const double y = pixel_centre(plot.y + plot.height * (p.axis.max - p.axis.ticks[i]) / y_span);
    if (y > plot.y + 1 && y < plot.y + plot.height - 1) {
      chart.shapes.push_back(Line{{plot.x + 1, y}, {plot.x + plot.width - 1, y}, kGrid, 1, false});
    }
    chart.shapes.push_back(
        Label{{plot.x - 6, y + 4}, p.axis.labels[i], kTickSize, Anchor::kEnd, kText, false});
  }
  for (double tick : x_axis.ticks) {
    const double x =
        pixel_centre(plot.x + plot.width * (tick - x_axis.min) / (x_axis.max - x_axis.min));
    if (x > plot.x + 1 && x < plot.x + plot.width - 1) {
      chart.shapes.push_back(Line{{x, plot.y + 1}, {x, plot.y + plot.height - 1}, kGrid, 1, false});
    }
  }
  if (p.axis.min < 0 && p.axis.max > 0) {
    const double y = pixel_centre(plot.y + plot.height * p.axis.max / y_span);
    chart.shapes.push_back(Line{{plot.x + 1, y}, {plot.x + plot.width - 1, y}, kZero, 1, true});
  }
  for (std::size_t i = 0; i < p.model_runs.size(); ++i) {
    for (std::vector<ChartPoint>& run : p.model_runs[i]) {
      chart.shapes.push_back(
          Trace{p.panel.series[i], tint(p.panel.colours[i]), 3, std::move(run), true});
    }
  }
  for (std::size_t i = 0; i < p.panel.series.size(); ++i) {
    for (std::vector<ChartPoint>& run : p.runs[i]) {
      chart.shapes.push_back(Trace{p.panel.series[i], p.panel.colours[i], 1.6, std::move(run)});
    }
  }
  if (rows == 0) {
    chart.shapes.push_back(Label{{plot.x + plot.width / 2, plot.y + plot.height / 2 + 5},
                                 "no rows recorded",
                                 kNameSize,
                                 Anchor::kMiddle,
                                 kQuiet,
                                 false});
  }
}

// The index axis, under the last panel.
void add_index_axis(Chart& chart, const ChartBox& plot, const Axis& x_axis, double bottom) {
  for (std::size_t i = 0; i < x_axis.ticks.size(); ++i) {
    const double x = pixel_centre(plot.x + plot.width * (x_axis.ticks[i] - x_axis.min) /
                                               (x_axis.max - x_axis.min));
    chart.shapes.push_back(Line{{x, bottom}, {x, bottom + 4}, kFrame, 1, false});
    chart.shapes.push_back(
        Label{{x, bottom + 17}, x_axis.labels[i], kTickSize, Anchor::kMiddle, kText, false});
  }
  chart.shapes.push_back(Label{{plot.x + plot.width / 2, bottom + 38},
                               "index (one row per sample, at least 0.5 s apart)",
                               kLegendSize,
                               Anchor::kMiddle,
                               kText,
                               false});
}

}  // namespace

bool lay_out_chart(const LogRows& rows, const std::string& title_name, Chart& out,
                   std::string& error, const ChartTruth* truth) {
  Ranges ranges;
  LogEnding ending;
  if (!rows([&](const LogRow& row) { ranges.add(row); }, ending, error)) return false;
  if (truth != nullptr) ranges.add_truth(*truth);

  std::vector<PlannedPanel> planned = plan_panels(ranges);
  const double left = left_margin(planned);
  const double plot_width = kWidth - left - kRightMargin;
  const Axis x_axis = index_axis(ranges.index_lo, ranges.index_hi);
  const int panel_height = kHeaderHeight + kPlotHeight + kPanelGap;
  // A chart with the model's lines says so in a line of its own under the title.
  const int title_height = kTitleHeight + (truth != nullptr ? 16 : 0);
  double top = title_height;
  for (PlannedPanel& p : planned) {
    p.panel.plot = {left, top + kHeaderHeight, plot_width, double(kPlotHeight)};
    top += panel_height;
  }

  // The second pass, over the rows the first one counted (a log still being written grows).
  std::vector<std::vector<SeriesPoints>> points(planned.size());
  for (std::size_t k = 0; k < planned.size(); ++k) {
    for (std::size_t i = 0; i < planned[k].panel.series.size(); ++i) {
      points[k].emplace_back(planned[k].panel.plot, x_axis, planned[k].axis);
    }
  }
  std::size_t seen = 0;
  LogEnding ignored;
  const bool read = rows(
      [&](const LogRow& row) {
        if (seen++ >= ranges.rows) return;
        const double index = row[static_cast<std::size_t>(LogColumn::kIndex)];
        for (std::size_t k = 0; k < planned.size(); ++k) {
          for (std::size_t i = 0; i < planned[k].panel.series.size(); ++i) {
            points[k][i].add(index, row[static_cast<std::size_t>(planned[k].panel.series[i])]);
          }
        }
      },
      ignored, error);
  if (!read) return false;
  for (std::size_t k = 0; k < planned.size(); ++k) {
    for (SeriesPoints& series : points[k]) planned[k].runs.push_back(series.finish());
  }
  // The model's values, over the log's rows, thinned alike.
  if (truth != nullptr) {
    for (PlannedPanel& p : planned) {
      for (LogColumn column : p.panel.series) {
        SeriesPoints model(p.panel.plot, x_axis, p.axis);
        const std::vector<double>& values = truth->columns[static_cast<std::size_t>(column)];
        for (std::size_t u = 0; u < values.size(); ++u) {
          const double index = truth->index_of(static_cast<double>(u));
          if (index >= ranges.index_lo && index <= ranges.index_hi) model.add(index, values[u]);
        }
        p.model_runs.push_back(model.finish());
      }
    }
  }

  Chart chart;
  chart.width = kWidth;
  chart.height = title_height + static_cast<int>(planned.size()) * panel_height + kBottomHeight;
  chart.shapes.push_back(
      FilledBox{{0, 0, double(chart.width), double(chart.height)}, chart.background, {}});
  add_title(chart, ranges, ending, title_name, left);
  if (truth != nullptr) {
    chart.shapes.push_back(Label{{left, kTitleHeight + 4.0},
                                 "Wide pale lines: the flight model of " +
                                     shortened(clean_text(truth->name), 40) + ", its update " +
                                     fixed(truth->first_update, 0) + " at the first row, in " +
                                     (truth->metric ? "metric" : "US") + " units",
                                 kNoteSize,
                                 Anchor::kStart,
                                 kQuiet,
                                 false});
  }
  top = title_height;
  for (PlannedPanel& p : planned) {
    add_legend(chart, p.panel, top);
    add_plot(chart, p, x_axis, ranges.rows);
    top += panel_height;
  }
  if (!planned.empty()) add_index_axis(chart, planned.back().panel.plot, x_axis, top - kPanelGap);
  for (PlannedPanel& p : planned) chart.panels.push_back(std::move(p.panel));
  out = std::move(chart);
  return true;
}

Chart lay_out_chart(const DataLog& log, const std::string& title_name) {
  const LogRows rows = [&](const std::function<void(const LogRow&)>& visit, LogEnding& ending,
                           std::string&) {
    for (const LogRow& row : log.rows) visit(row);
    ending = {log.ended, log.cut};
    return true;
  };
  Chart chart;
  std::string ignored;
  lay_out_chart(rows, title_name, chart, ignored);
  return chart;
}

}  // namespace gaugehost
