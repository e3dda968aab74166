// Charts of a recorded flight.
//
//   - the log's columns and its reader;
//   - numbers: axis ticks and their labels, in the C locale whatever the process's locale;
//   - layout: the panels and what each shows, as shapes in pixels;
//   - SVG text of the shapes;
//   - writing a chart file whole or not at all.

#include "chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace gaugehost {

// The order is that of the fields in the log: parse_data_log checks the header and reads each row
// by position in this table. The flag picks the number parser for the column, and an empty unit
// leaves the legend without one.
const std::array<LogColumnInfo, kLogColumnCount> kLogColumns = {{
    {"index", true, ""},
    {"TAS", false, "mph or km/h"},
    {"IAS", false, "mph or km/h"},
    {"mach", false, ""},
    {"alt", true, "ft or m"},
    {"pitch", false, "\u00B0"},
    {"AoA", false, "\u00B0"},
    {"Beta", false, "\u00B0"},
    {"climb", true, "ft/min or m/s"},
    {"gforc", false, "g"},
    {"roll", true, "\u00B0/s"},
    {"hp", true, "hp or kW"},
    {"thrst", true, "lbf or N"},
    {"cn1", false, ""},
    {"cn2", false, ""},
    {"jetlb", true, "lb or N"},
    {"torque", true, "host units or N\u00B7m"},
}};

namespace {

// ---- The log's reader --------------------------------------------------------------------------

constexpr std::string_view kFirstLine = "Recording Enabled";
// Compared with the whole line. Seeing it sets ended; a log without it is still accepted and
// drawn, with a warning under the title.
constexpr std::string_view kLastLine = "End recording";

// Walks the text without copying it: each line is a view, valid only as long as the storage behind
// text. number is that of the line last read, 0 before the first.
struct LineReader {
  std::string_view text;
  std::size_t next = 0;
  int number = 0;

  // The next line without its line end (LF or CR LF); false at the end of the text.
  bool read(std::string_view& line) {
    if (next >= text.size()) return false;
    // npos is the largest value, so min turns a missing line end into the end of the text. next
    // then lies one past the size, which the test above also takes as the end.
    const std::size_t end = std::min(text.find('\n', next), text.size());
    line = text.substr(next, end - next);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    next = end + 1;
    ++number;
    return true;
  }
};

// Keeps empty fields: "a", two tabs and "b" give three fields, so a missing value does not shift
// the later columns.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Removes the blanks a printf width may put around a number or name; tabs are already gone as
// separators.
std::string_view trim_spaces(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// printf's %d: an optional minus and digits.
bool parse_whole(std::string_view field, double& out) {
  long long value = 0;
  const char* end = field.data() + field.size();
  // from_chars takes no leading blank or plus sign, and the whole field must be used up: "12.5"
  // stops at the point and is refused.
  const auto result = std::from_chars(field.data(), end, value);
  if (field.empty() || result.ec != std::errc() || result.ptr != end) return false;
  out = static_cast<double>(value);
  return true;
}

// printf's %f: digits with a point, or nan and inf as the C library spells them.
bool parse_fraction(std::string_view field, double& out) {
  const char* end = field.data() + field.size();
  // from_chars ignores the process locale, so the point is '.' everywhere. A number too large for
  // a double is refused, while nan and inf pass here and are left out later by plottable().
  const auto result = std::from_chars(field.data(), end, out, std::chars_format::general);
  return !field.empty() && result.ec == std::errc() && result.ptr == end;
}

std::string column_list() {
  std::string names;
  for (const LogColumnInfo& c : kLogColumns)
    names += (names.empty() ? "" : " ") + std::string(c.name);
  return names;
}

std::string count_of(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Strict: one malformed line rejects the whole log. Rows gather in a local log that is moved to
// out at the very end, so a failure leaves out untouched. path serves only the messages.
bool parse_data_log(const std::string& path, const std::string& text, DataLog& out,
                    std::string& error) {
  LineReader reader{text};
  auto fail = [&](const std::string& message) {
    error = path + ":" + std::to_string(std::max(reader.number, 1)) + ": " + message;
    return false;
  };
  std::string_view line;
  if (!reader.read(line)) return fail("expected the line 'Recording Enabled', not an empty file");
  if (line != kFirstLine) {
    return fail("expected the line 'Recording Enabled', not '" + std::string(line) + "'");
  }
  if (!reader.read(line)) {
    ++reader.number;
    return fail("expected the header line, not the end of the file");
  }
  const std::vector<std::string_view> names = split_tabs(line);
  if (names.size() != kLogColumnCount) {
    return fail("expected the header line of 17 tab-separated column names (" + column_list() +
                "), not " + count_of(names.size(), "field", "fields"));
  }
  for (std::size_t i = 0; i < kLogColumnCount; ++i) {
    // Names must match exactly apart from spaces around them, upper and lower case included. The
    // order matters as well, since rows are read by position.
    if (trim_spaces(names[i]) != kLogColumns[i].name) {
      return fail("expected column " + std::to_string(i + 1) + " of the header to be '" +
                  kLogColumns[i].name + "', not '" + std::string(names[i]) + "'");
    }
  }

  DataLog log;
  while (reader.read(line)) {
    // Every further line is refused, even an empty one or a second 'End recording'. A line end
    // after the closing line is fine, as it starts no new line.
    if (log.ended) return fail("expected the end of the file after 'End recording'");
    if (line == kLastLine) {
      log.ended = true;
      continue;
    }
    if (line.empty()) return fail("expected a row of 17 tab-separated numbers, not an empty line");
    const std::vector<std::string_view> fields = split_tabs(line);
    if (fields.size() != kLogColumnCount) {
      return fail("expected a row of 17 tab-separated numbers, not " +
                  count_of(fields.size(), "field", "fields"));
    }
    DataLog::Row row{};
    for (std::size_t i = 0; i < kLogColumnCount; ++i) {
      const std::string_view field = trim_spaces(fields[i]);
      const LogColumnInfo& column = kLogColumns[i];
      // An index of "3.0" is refused because that column is whole, while "nan" in TAS is accepted
      // and becomes a gap in the trace.
      if (column.integer ? !parse_whole(field, row[i]) : !parse_fraction(field, row[i])) {
        return fail(std::string("expected ") + (column.integer ? "a whole number" : "a number") +
                    " in column " + column.name + ", not '" + std::string(fields[i]) + "'");
      }
    }
    log.rows.push_back(row);
  }
  out = std::move(log);
  return true;
}

namespace {

// ---- Numbers on the axes -----------------------------------------------------------------------

// A value the host could never have meant (nan, inf, or beyond any reading of a flight) is left
// out of the chart, as a gap in its series, so that it neither flattens the axis nor overflows it.
constexpr double kPlottable = 1e12;
bool plottable(double v) { return std::isfinite(v) && std::fabs(v) <= kPlottable; }

// The tick spacing of 1, 2 or 5 times a power of ten at or above raw (raw > 0).
double nice_step(double raw) {
  // Splits raw into a power of ten and a factor from 1 up to 10, then rounds the factor up: 23 is
  // 2.3 times 10 and gives 50; 0.3 is 3 times 0.1 and gives 0.5.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  return (f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0) * magnitude;
}

// Decimals that tell ticks of this spacing apart.
int decimals_for(double step) {
  // A step of 0.05 gives 1.30, so 2 decimals; 0.5 gives 0.30, so 1; 20 gives a negative number,
  // clamped to 0. The small subtraction keeps rounding noise in the logarithm of 0.1 from adding a
  // second decimal.
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 12);
}

// to_chars ignores the locale, so labels and SVG numbers have '.' everywhere. A number that does
// not fit the buffer shows as "?".
std::string fixed(double v, int decimals) {
  char text[128];
  const auto result =
      std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "?";
  return std::string(text, result.ptr);
}

// labels[i] belongs to ticks[i]. A value axis starts and ends on a tick; an index axis may start
// and end between two.
struct Axis {
  double min = 0;
  double max = 1;
  double step = 1;
  std::vector<double> ticks;
  std::vector<std::string> labels;
};

// Needs min, max and step set beforehand. With min -50, max 150 and step 50, first is -1 and the
// ticks are -50, 0, 50, 100 and 150.
void add_ticks(Axis& axis) {
  const int decimals = decimals_for(axis.step);
  // The tolerance keeps a min that rounding put just above a tick from losing that tick; the test
  // against max below has one for the same reason.
  const double first = std::ceil(axis.min / axis.step - 1e-9);
  for (int k = 0; k < 32; ++k) {
    // Multiplying afresh for each tick keeps rounding errors from adding up along the axis.
    double v = (first + k) * axis.step;
    if (v > axis.max + axis.step * 1e-9) break;
    if (std::fabs(v) < axis.step * 1e-6) v = 0;  // no "-0.00" from rounding
    axis.ticks.push_back(v);
    axis.labels.push_back(fixed(v, decimals));
  }
}

// A value axis: from a tick at or below the lowest value to one at or above the highest, with
// two to six intervals between.
Axis value_axis(double lo, double hi) {
  // axis_of starts from infinities the wrong way round, and they stay so when no value can be
  // plotted.
  if (hi < lo) {  // no values at all
    lo = 0;
    hi = 1;
  }
  // Without padding, a constant series would give a range of 0, and nice_step cannot take the
  // logarithm of 0. A steady 200 becomes 180 to 220; a steady 0 becomes -1 to 1.
  if (hi - lo <= std::max(std::fabs(lo), std::fabs(hi)) * 1e-9) {  // a level line
    const double pad = lo == 0 ? 1.0 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  // A little room, so that no line runs along the frame, but none below zero for what never
  // goes below it (a speed at rest stays on the bottom of its panel).
  const double room = (hi - lo) * 0.01;
  lo = lo >= 0 ? std::max(0.0, lo - room) : lo - room;
  hi = hi <= 0 ? std::min(0.0, hi + room) : hi + room;
  Axis axis;
  // Continuing with 180 to 220: the room makes it 179.6 to 220.4, a quarter of that is 10.2, and
  // the step becomes 20. Rounding outward then gives an axis from 160 to 240 with five ticks.
  axis.step = nice_step((hi - lo) / 4);
  axis.min = std::floor(lo / axis.step) * axis.step;
  axis.max = std::ceil(hi / axis.step) * axis.step;
  add_ticks(axis);
  return axis;
}

// The index axis: exactly the recorded range, ticked in whole rows.
Axis index_axis(double lo, double hi) {
  // The range must not be empty, because positions are divided by it. No rows give 0 to 10, and a
  // single row with index 5 gives 4 to 6, which puts its point in the middle.
  if (hi < lo) {
    lo = 0;
    hi = 10;
  } else if (hi == lo) {
    lo -= 1;
    hi += 1;
  }
  Axis axis;
  axis.min = lo;
  axis.max = hi;
  // Indexes are whole, so a step below 1 would mark places where no row can be. A range of 0 to
  // 199 gives 24.9, hence a step of 50.
  axis.step = std::max(1.0, nice_step((hi - lo) / 8));
  add_ticks(axis);
  return axis;
}

// ---- Layout ------------------------------------------------------------------------------------

struct SeriesKind {
  LogColumn column;
  Colour colour;
};

// The panels, top to bottom. The engine panels are shown only for the columns that are not zero
// throughout: a piston aircraft records no thrust, a jet no horsepower.
struct PanelKind {
  // count says how many of the three places in series are in use; the rest are zero-filled and
  // must not be read.
  const char* name;
  std::array<SeriesKind, 3> series;
  std::size_t count;
  bool engine;
};
// The mach and Beta columns are read from the log but have no panel here.
constexpr PanelKind kPanelKinds[] = {
    {"Altitude", {{{LogColumn::kAlt, 0x1F4E9C}}}, 1, false},
    {"Airspeed", {{{LogColumn::kTas, 0xD62728}, {LogColumn::kIas, 0x1F77B4}}}, 2, false},
    {"Vertical speed", {{{LogColumn::kClimb, 0x7B3FA0}}}, 1, false},
    {"Load factor", {{{LogColumn::kGforc, 0xC45A00}}}, 1, false},
    {"Attitude",
     {{{LogColumn::kRoll, 0x009E73}, {LogColumn::kPitch, 0x0072B2}, {LogColumn::kAoa, 0xD55E00}}},
     3,
     false},
    {"Power", {{{LogColumn::kHp, 0x8C564B}}}, 1, true},
    {"Torque", {{{LogColumn::kTorque, 0x4B0082}}}, 1, true},
    {"Thrust", {{{LogColumn::kThrst, 0xC2185B}, {LogColumn::kJetlb, 0x556B2F}}}, 2, true},
    {"Fan speed", {{{LogColumn::kCn1, 0x0072B2}, {LogColumn::kCn2, 0xE69F00}}}, 2, true},
};

// Sizes are in pixels. One panel takes 24 + 112 + 12 = 148, so a chart with the five panels that
// are not engine panels is 58 + 5 * 148 + 52 = 850 high.
constexpr int kWidth = 1100;
constexpr int kRightMargin = 24;
constexpr int kTitleHeight = 58;
constexpr int kHeaderHeight = 24;  // the panel's name and legend, above its plot
constexpr int kPlotHeight = 112;
constexpr int kPanelGap = 12;
constexpr int kBottomHeight = 52;  // index tick labels and the axis name

// Colours are 0xRRGGBB: colour() writes the digits from the highest down.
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

// Characters of UTF-8 text, for estimating its width.
std::size_t characters(const std::string& text) {
  // Counts the bytes that do not continue a character (those not of the form 10xxxxxx), so the
  // two-byte degree sign counts once. Expects valid UTF-8.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A generous width of text in a sans-serif face: so that what follows it never overlaps it.
double text_width(const std::string& text, double size, bool bold = false) {
  // No font is measured: each character counts as 0.6 of the size. "-1000" at size 11 comes to 33
  // pixels.
  return static_cast<double>(characters(text)) * size * (bold ? 0.66 : 0.6);
}

// Text as it may appear in the picture: valid UTF-8 without control characters; anything else
// (a file name in another encoding) shows as '?'.
std::string clean_text(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte states the length; 0 marks a byte that cannot start a character, such as a
    // stray continuation byte.
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 0;
    // The bound on i keeps a character cut off at the end of the text from being read past it.
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms.
    bool valid = length > 0 && i + length <= text.size() && (length == 1 || c >= 0xC2) && c <= 0xF4;
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (valid && length > 2) {  // no overlong forms, surrogates or code points beyond U+10FFFF
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // The second byte is enough to decide, since it holds the next highest bits: ED A0 80 would
      // be U+D800, the first surrogate.
      valid = !(c == 0xE0 && next < 0xA0) && !(c == 0xED && next >= 0xA0) &&
              !(c == 0xF0 && next < 0x90) && !(c == 0xF4 && next >= 0x90);
    }
    if (!valid) {
      // Only one byte is skipped, so a bad lead byte does not swallow what follows: 'A', 0xE9, 'B'
      // becomes "A?B".
      out += '?';
      ++i;
    } else if (length == 1 && (c < 0x20 || c == 0x7F)) {
      out += '?';
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

// Expects valid UTF-8 and most of at least 1, since most - 1 is unsigned. The ellipsis counts as a
// character: with 60, a longer text keeps 59 and gets the ellipsis.
std::string shortened(const std::string& text, std::size_t most) {
  if (characters(text) <= most) return text;
  std::string out;
  std::size_t kept = 0;
  for (char c : text) {
    // Stops at the first byte of the character too many, so no character is cut in half.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++kept > most - 1) break;
    out += c;
  }
  return out + "\u2026";
}

// Pixel centres for one-pixel lines, so that they fall on a single row or column.
double pixel_centre(double v) { return std::floor(v) + 0.5; }

// The series of one column as runs of points, with each run thinned to the first, lowest,
// highest and last point of every pixel column, so that a long recording keeps its peaks
// without a point per row.
std::vector<std::vector<ChartPoint>> runs_of(const DataLog& log, LogColumn column,
                                             const Axis& x_axis, const Axis& y_axis,
                                             const ChartBox& plot) {
  std::vector<std::vector<ChartPoint>> runs;
  std::vector<ChartPoint> bucket;
  std::vector<ChartPoint>* run = nullptr;
  // Moves the thinned points of one pixel column from bucket to the current run. run is set
  // whenever the bucket holds points, which is why the bucket must be flushed before run is
  // cleared or replaced.
  auto flush = [&] {
    if (bucket.empty()) return;
    // The comparison is turned round because y grows downward: low is the point with the largest
    // y, which is the lowest value.
    const auto [low, high] =
        std::minmax_element(bucket.begin(), bucket.end(),
                            [](const ChartPoint& a, const ChartPoint& b) { return a.y > b.y; });
    // These point into bucket, which is contiguous, so sorting the addresses restores the order of
    // recording and equal neighbours are one point in several roles. A bucket of one point yields
    // it once, not four times.
    std::vector<const ChartPoint*> keep = {&bucket.front(), &*low, &*high, &bucket.back()};
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    for (const ChartPoint* p : keep) run->push_back(*p);
    bucket.clear();
  };
  const double x_span = x_axis.max - x_axis.min;
  const double y_span = y_axis.max - y_axis.min;
  for (std::size_t r = 0; r < log.rows.size(); ++r) {
    const double index = log.at(r, LogColumn::kIndex);
    const double v = log.at(r, column);
    if (!plottable(v)) {
      // A value left out ends the run, so the trace shows a gap instead of a line drawn across it.
      flush();
      run = nullptr;
      continue;
    }
    if (run == nullptr) {
      runs.emplace_back();
      run = &runs.back();
    }
    // The axis maximum falls on the top edge of the plot and the minimum on the bottom edge. The
    // grid in lay_out_chart uses the same mapping, so the two must change together.
    const ChartPoint p = {plot.x + plot.width * (index - x_axis.min) / x_span,
                          plot.y + plot.height * (y_axis.max - v) / y_span};
    // Points share a bucket while they fall in the same whole pixel of x; the first one beyond it
    // flushes the bucket.
    if (!bucket.empty() && std::floor(bucket.front().x) != std::floor(p.x)) flush();
    bucket.push_back(p);
  }
  flush();
  return runs;
}

// Values that cannot be plotted do not count, so a column of nan and zeros hides its series. With
// no rows at all, no engine panel is shown.
bool has_nonzero(const DataLog& log, LogColumn column) {
  for (std::size_t r = 0; r < log.rows.size(); ++r) {
    const double v = log.at(r, column);
    if (plottable(v) && v != 0) return true;
  }
  return false;
}

Axis axis_of(const DataLog& log, const std::vector<LogColumn>& series) {
  // One range covers all series of the panel, since they share its axis. The reversed infinities
  // tell value_axis that nothing was found.
  double lo = INFINITY;
  double hi = -INFINITY;
  for (LogColumn column : series) {
    for (std::size_t r = 0; r < log.rows.size(); ++r) {
      const double v = log.at(r, column);
      if (!plottable(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  return value_axis(lo, hi);
}

// The panel's header: its name, then a sample of each series' line with the column's name and,
// where one is known, its units; units that all series share are named once, at the end.
void add_legend(Chart& chart, const ChartPanel& panel, double top) {
  // x serves as a cursor from here on, moved past each item by its estimated width. The series
  // list must not be empty, because its first entry supplies the unit to compare.
  const double baseline = top + 16;
  double x = panel.plot.x;
  chart.shapes.push_back(Label{{x, baseline}, panel.name, kNameSize, Anchor::kStart, kText, true});
  x += text_width(panel.name, kNameSize, true) + 18;
  std::string shared = column_info(panel.series.front()).unit;
  for (LogColumn c : panel.series) {
    // Airspeed keeps its unit and names it once at the end; Attitude mixes degrees with degrees
    // per second, so each of its series names its own.
    if (column_info(c).unit != shared) shared.clear();
  }
  for (std::size_t i = 0; i < panel.series.size(); ++i) {
    const LogColumnInfo& info = column_info(panel.series[i]);
    const double swatch_y = baseline - 4;
    chart.shapes.push_back(Line{{x, swatch_y}, {x + 22, swatch_y}, panel.colours[i], 3, false});
    x += 28;
    std::string text = info.name;
    if (shared.empty() && info.unit[0] != '\0') text += std::string(" (") + info.unit + ")";
    chart.shapes.push_back(Label{{x, baseline}, text, kLegendSize, Anchor::kStart, kText, false});
    x += text_width(text, kLegendSize) + 18;
  }
  if (!shared.empty()) {
    chart.shapes.push_back(
        Label{{x, baseline}, "(" + shared + ")", kLegendSize, Anchor::kStart, kQuiet, false});
  }
}

}  // namespace

// Works from the inside out: the value axes give the tick labels, the widest label gives the left
// margin, and that gives the plot width all panels share. Shapes are drawn in the order they are
// added, so whatever is to lie on top has to come later.
Chart lay_out_chart(const DataLog& log, const std::string& title_name) {
  Chart chart;
  chart.width = kWidth;

  // Which panels, which series, and each panel's value axis.
  struct Planned {
    ChartPanel panel;
    Axis axis;
  };
  std::vector<Planned> planned;
  for (const PanelKind& kind : kPanelKinds) {
    Planned p;
    p.panel.name = kind.name;
    for (std::size_t i = 0; i < kind.count; ++i) {
      if (kind.engine && !has_nonzero(log, kind.series[i].column)) continue;
      p.panel.series.push_back(kind.series[i].column);
      p.panel.colours.push_back(kind.series[i].colour);
    }
    // A panel that lost all its series takes no space, and add_legend relies on at least one being
    // left.
    if (p.panel.series.empty()) continue;
    p.axis = axis_of(log, p.panel.series);
    p.panel.y_min = p.axis.min;
    p.panel.y_max = p.axis.max;
    planned.push_back(std::move(p));
  }

  // The left margin holds the widest tick label.
  double widest = 0;
  for (const Planned& p : planned) {
    for (const std::string& label : p.axis.labels) {
      widest = std::max(widest, text_width(label, kTickSize));
    }
  }
  // The 16 pixels cover the gap of 6 between label and plot and some space at the edge. A widest
  // label of 33 gives 49, raised to the minimum of 64.
  const double left = std::clamp(std::ceil(widest) + 16, 64.0, 220.0);
  const double plot_width = kWidth - left - kRightMargin;

  double lo = INFINITY;
  double hi = -INFINITY;
  // No plottable() test is needed for finiteness here: the index column is read as whole numbers,
  // so nan and inf cannot occur.
  for (std::size_t r = 0; r < log.rows.size(); ++r) {
    lo = std::min(lo, log.at(r, LogColumn::kIndex));
    hi = std::max(hi, log.at(r, LogColumn::kIndex));
  }
  const Axis x_axis = index_axis(lo, hi);

  const int panel_height = kHeaderHeight + kPlotHeight + kPanelGap;
  chart.height = kTitleHeight + static_cast<int>(planned.size()) * panel_height + kBottomHeight;
  // Comes first because it covers the whole picture.
  chart.shapes.push_back(
      FilledBox{{0, 0, double(chart.width), double(chart.height)}, chart.background, {}});

  // The title: which log, how many rows over which indexes; then how to read the units.
  const std::size_t rows = log.rows.size();
  // Cleaning comes before shortening, which needs valid UTF-8 to count and cut by character.
  std::string title = shortened(clean_text(title_name), 60) + " \u2014 ";
  if (rows == 0) {
    title += "no rows";
  } else {
    title += count_of(rows, "row", "rows") + ", index " + fixed(lo, 0);
    if (hi != lo) title += " to " + fixed(hi, 0);
  }
  chart.shapes.push_back(Label{{left, 26}, title, kTitleSize, Anchor::kStart, kText, true});
  chart.shapes.push_back(Label{{left, 46},
                               "Units as the recording panel showed them: US mph, ft, ft/min; "
                               "metric km/h, m, m/s",
                               kNoteSize,
                               Anchor::kStart,
                               kQuiet,
                               false});
  if (!log.ended) {
    chart.shapes.push_back(Label{{double(kWidth - kRightMargin), 46},
                                 "Recording cut off: no \u2018End recording\u2019 line",
                                 kNoteSize,
                                 Anchor::kEnd,
                                 kWarning,
                                 false});
  }

  double top = kTitleHeight;
  for (Planned& p : planned) {
    ChartPanel& panel = p.panel;
    // The plot box has to be set before add_legend, which takes its left edge from it.
    panel.plot = {left, top + kHeaderHeight, plot_width, double(kPlotHeight)};
    const ChartBox& plot = panel.plot;
    add_legend(chart, panel, top);
    chart.shapes.push_back(FilledBox{plot, kPlotFill, kFrame});

    const double y_span = p.axis.max - p.axis.min;
    for (std::size_t i = 0; i < p.axis.ticks.size(); ++i) {
      const double y = pixel_centre(plot.y + plot.height * (p.axis.max - p.axis.ticks[i]) / y_span);
      // A grid line on the edge of the plot would paint over the frame, so it is left out; the
      // tick's label is still drawn.
      if (y > plot.y + 1 && y < plot.y + plot.height - 1) {
        chart.shapes.push_back(
            Line{{plot.x + 1, y}, {plot.x + plot.width - 1, y}, kGrid, 1, false});
      }
      chart.shapes.push_back(
          Label{{plot.x - 6, y + 4}, p.axis.labels[i], kTickSize, Anchor::kEnd, kText, false});
    }
    for (double tick : x_axis.ticks) {
      const double x =
          pixel_centre(plot.x + plot.width * (tick - x_axis.min) / (x_axis.max - x_axis.min));
      if (x > plot.x + 1 && x < plot.x + plot.width - 1) {
        chart.shapes.push_back(
            Line{{x, plot.y + 1}, {x, plot.y + plot.height - 1}, kGrid, 1, false});
      }
    }
    // Only an axis with values on both sides of zero gets this line. It is the tick formula with a
    // tick of 0, so it covers the plain grid line there.
    if (p.axis.min < 0 && p.axis.max > 0) {
      const double y = pixel_centre(plot.y + plot.height * p.axis.max / y_span);
      chart.shapes.push_back(Line{{plot.x + 1, y}, {plot.x + plot.width - 1, y}, kZero, 1, true});
    }
    for (std::size_t i = 0; i < panel.series.size(); ++i) {
      // The runs are temporaries of this loop, so their points can be moved into the shape instead
      // of copied.
      for (std::vector<ChartPoint>& run : runs_of(log, panel.series[i], x_axis, p.axis, plot)) {
        chart.shapes.push_back(Trace{panel.series[i], panel.colours[i], 1.6, std::move(run)});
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
    top += panel_height;
  }

  // The index axis, under the last panel.
  const double bottom = top - kPanelGap;
  if (!planned.empty()) {
    // All plots share the same left edge and width, so the last one stands for every panel above
    // it.
    const ChartBox& plot = planned.back().panel.plot;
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
  // The panels are moved out last, because the index axis above still reads the plot of the last
  // one.
  for (Planned& p : planned) chart.panels.push_back(std::move(p.panel));
  return chart;
}

// ---- SVG ---------------------------------------------------------------------------------------

namespace {

std::string number(double v) {
  // Two decimals, then trailing zeros go: 12.50 becomes "12.5" and 12.00 becomes "12". The point
  // ends the loop, so the zeros of 100.00 before it stay. A tiny negative number would leave "-0",
  // hence the last test.
  std::string text = fixed(v, 2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

std::string colour(Colour c) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "#";
  // Six digits from bit 23 down; higher bits are ignored.
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(c >> shift) & 0xF];
  return text;
}

// Handles each input character once, so the ampersands it inserts are not escaped again. Label
// text goes through here because a log's file name may contain such characters.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// std::visit picks the overload for the shape at hand, so a new kind of shape without one here
// does not compile. The stream is held by reference and must outlive the writer.
struct SvgWriter {
  std::ostringstream& out;

  void operator()(const FilledBox& s) const {
    out << "<rect x=\"" << number(s.box.x) << "\" y=\"" << number(s.box.y) << "\" width=\""
        << number(s.box.width) << "\" height=\"" << number(s.box.height) << "\" fill=\""
        << colour(s.fill) << "\"/>\n";
    if (s.outline) {  // inside the box, as GDI frames it
      // A stroke lies half on each side of its path. Moved in by half a pixel and made one
      // smaller, a one-pixel frame covers exactly the outermost pixels of the box.
      out << "<rect x=\"" << number(s.box.x + 0.5) << "\" y=\"" << number(s.box.y + 0.5)
          << "\" width=\"" << number(s.box.width - 1) << "\" height=\"" << number(s.box.height - 1)
          << "\" fill=\"none\" stroke=\"" << colour(*s.outline) << "\" stroke-width=\"1\"/>\n";
    }
  }
  void operator()(const Line& s) const {
    out << "<line x1=\"" << number(s.from.x) << "\" y1=\"" << number(s.from.y) << "\" x2=\""
        << number(s.to.x) << "\" y2=\"" << number(s.to.y) << "\" stroke=\"" << colour(s.colour)
        << "\" stroke-width=\"" << number(s.width) << "\""
        << (s.dashed ? " stroke-dasharray=\"4 3\"" : "") << "/>\n";
  }
  void operator()(const Trace& s) const {
    const char* name = column_info(s.column).name;
    // A polyline of one point draws nothing, so a lone value between two gaps becomes a dot; a
    // width of 1.6 gives a radius of 2.4.
    if (s.points.size() == 1) {
      out << "<circle data-column=\"" << name << "\" cx=\"" << number(s.points[0].x) << "\" cy=\""
          << number(s.points[0].y) << "\" r=\"" << number(s.width * 1.5) << "\" fill=\""
          << colour(s.colour) << "\"/>\n";
      return;
    }
    out << "<polyline data-column=\"" << name << "\" fill=\"none\" stroke=\"" << colour(s.colour)
        << "\" stroke-width=\"" << number(s.width) << "\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      out << (i ? " " : "") << number(s.points[i].x) << "," << number(s.points[i].y);
    }
    out << "\"/>\n";
  }
  void operator()(const Label& s) const {
    // Indexed by the numeric value of Anchor, so the order here must follow its enumerators.
    static const char* const anchors[] = {"start", "middle", "end"};
    out << "<text x=\"" << number(s.at.x) << "\" y=\"" << number(s.at.y) << "\" font-size=\""
        << number(s.size) << "\" text-anchor=\"" << anchors[static_cast<int>(s.anchor)]
        << "\" fill=\"" << colour(s.colour) << "\"" << (s.bold ? " font-weight=\"bold\"" : "")
        << ">" << escaped(s.text) << "</text>\n";
  }
};

bool replace_file(const std::string& path, const std::string& content, std::string& error) {
  // Written beside the target and moved into place, so that a failure leaves no half a file.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // One test covers opening, writing and closing, since a stream that failed stays failed.
    // Closing comes first because it writes out the buffered bytes.
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      error = "cannot write " + path;
      return false;
    }
  }
  std::error_code failed;
  // The stream is closed by now, as Windows does not rename a file that is still open this way. An
  // existing target stays as it was until this succeeds.
  std::filesystem::rename(partial, path, failed);
  if (failed) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    error = "cannot write " + path + ": " + failed.message();
    return false;
  }
  return true;
}

std::string lower_extension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "runs.v2/chart" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

std::string chart_svg(const Chart& chart) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << chart.width << "\" height=\""
      << chart.height << "\" viewBox=\"0 0 " << chart.width << " " << chart.height
      << "\" font-family=\"Arial, 'Liberation Sans', Helvetica, sans-serif\">\n";
  const SvgWriter writer{out};
  // SVG paints in document order, so the order of the shapes decides what covers what.
  for (const Shape& shape : chart.shapes) std::visit(writer, shape);
  out << "</svg>\n";
  return out.str();
}

bool write_chart(const std::string& log_path, const std::string& output_path, std::string& error) {
  // Checked before the log is read, so a wrong output name fails at once and no file is touched.
  const std::string extension = lower_extension(output_path);
  if (extension != ".svg" && extension != ".png") {
    error = "expected a chart file name ending in .png or .svg, not '" + output_path + "'";
    return false;
  }
  std::ifstream in(log_path, std::ios::binary);
  if (!in) {
    error = "cannot read " + log_path;
    return false;
  }
  std::ostringstream text;
  // An empty log inserts nothing and sets the failure flag of text, which is harmless: text.str()
  // is then empty, and parse_data_log reports the empty file.
  text << in.rdbuf();
  DataLog log;
  if (!parse_data_log(log_path, text.str(), log, error)) return false;
  // The title shows only the file name, while messages from the parser carry the full path.
  const std::size_t slash = log_path.find_last_of("/\\");
  const Chart chart =
      lay_out_chart(log, slash == std::string::npos ? log_path : log_path.substr(slash + 1));
  if (extension == ".svg") return replace_file(output_path, chart_svg(chart), error);
  return write_chart_png(chart, output_path, error);
}

}  // namespace gaugehost
