// Charts of a recorded flight: reading data_log.txt back, what the chart shows of it, and the
// chart files the command writes.

#include "host/charts/chart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "host/charts/chart_axes.h"
#include "support/module_path.h"

namespace {

using gaugehost::Chart;
using gaugehost::DataLog;
using gaugehost::LogColumn;
using gaugehost::Trace;

// Built from a bare pointer, so the copy runs to the first zero byte: kHeaderLine has to be
// zero-terminated.
const std::string kHeader = data_log::kHeaderLine.data();

// Rows as the recorder prints them: a piston aircraft climbing out (no thrust, no fan speeds).
const std::vector<std::string> kPistonRows = {
    "   12\t250.4\t231.0\t0.350\t  502\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t   -4\t  120\t    0\t"
    "  0.00\t  0.00\t    0\t  240",
    "   13\t251.0\t231.5\t0.351\t  508\t 2.40\t 3.10\t-0.40\t  530\t 1.05\t    2\t  121\t    0\t"
    "  0.00\t  0.00\t    0\t  241",
    "   14\t252.2\t232.1\t0.352\t  514\t 2.30\t 3.00\t-0.30\t  490\t 0.98\t   10\t  119\t    0\t"
    "  0.00\t  0.00\t    0\t  239",
};

// A jet at take-off power: thrust and fan speeds, no horsepower or torque.
const std::vector<std::string> kJetRows = {
    "    0\t 80.0\t 79.0\t0.105\t   30\t 0.00\t 1.00\t 0.00\t    0\t 1.00\t    0\t    0\t 5200\t"
    " 98.50\t 95.20\t 5100\t    0",
    "    1\t 95.0\t 94.0\t0.125\t   31\t 8.00\t 7.50\t 0.10\t  900\t 1.20\t    0\t    0\t 5180\t"
    " 98.40\t 95.10\t 5090\t    0",
};

std::string log_text(const std::vector<std::string>& rows, bool ended = true,
                     const std::string& line_end = "\r\n") {
  std::string text = "Recording Enabled" + line_end + kHeader + line_end;
  for (const std::string& row : rows) text += row + line_end;
  if (ended) text += "End recording" + line_end;
  return text;
}

DataLog parsed(const std::string& text) {
  DataLog log;
  std::string error;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. After a failure the test goes on with whatever the parse left
  // in `log`.
  EXPECT_TRUE(gaugehost::parse_data_log("log.txt", text, log, error)) << error;
  return log;
}

// The traces drawn for one column, in the order of the chart's shapes. A column has more than one
// when gaps break its line. The pointers lead into chart.shapes, so the chart must outlive them
// and stay unchanged: never pass a temporary chart.
std::vector<const Trace*> traces_of(const Chart& chart, LogColumn column) {
  std::vector<const Trace*> found;
  for (const gaugehost::Shape& shape : chart.shapes) {
    // A shape is a variant of several kinds; get_if gives null for one that is not a trace, which
    // the next line skips.
    const auto* trace = std::get_if<Trace>(&shape);
    if (trace != nullptr && trace->column == column) found.push_back(trace);
  }
  return found;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each find, not after its end, so overlapping matches
  // count too: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Binary, so that line ends are compared as they are in the file. A file that cannot be opened
// reads as "", the same as an empty one; where the difference matters, a test asks exists() as
// well.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the code under test opens it.
  std::ofstream(path, std::ios::binary) << text;
}

// Opening follows symbolic links, so a link that leads nowhere counts as missing here.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// ---- Reading -----------------------------------------------------------------------------------

TEST(DataLogReader, ReadsEveryFieldOfARowAsPrinted) {
  const DataLog log = parsed(log_text(kPistonRows));
  ASSERT_EQ(log.rows.size(), 3u);
  // The first piston row in column order, which is also the order in which a parsed row is
  // indexed.
  const double expected[] = {12,   250.4, 231.0, 0.35, 502, 2.5, 3.14, -0.5, 512,
                             1.02, -4,    120,   0,    0,   0,   0,    240};
  for (std::size_t i = 0; i < gaugehost::kLogColumnCount; ++i) {
    EXPECT_DOUBLE_EQ(log.rows[0][i], expected[i]) << "column " << data_log::kColumns[i].name;
  }
  EXPECT_DOUBLE_EQ(log.at(2, LogColumn::kRoll), 10);
}

TEST(DataLogReader, AcceptsBothLineEndsWithOrWithoutTheLastLineAndLeavesOutACutRow) {
  // Twenty characters from the end are torque, jetlb and cn2 with their tabs, plus the last digit
  // of cn1. The row then stops at "  0.0", which still looks like a number: the missing line end
  // has to give it away.
  const std::string cut_row = kPistonRows[2].substr(0, kPistonRows[2].size() - 20);
  struct Case {
    const char* what;
    std::string text;
    std::size_t rows;
    // `ended` says the closing line was found and `cut` that the text stops inside an unfinished
    // line. They are separate: a log that stops cleanly after a row is neither, and "End
    // recording" without a line end is ended and not cut.
    bool ended;
    bool cut;
  };
  const Case cases[] = {
      {"CR LF, ended", log_text(kPistonRows, true, "\r\n"), 3, true, false},
      {"LF, ended", log_text(kPistonRows, true, "\n"), 3, true, false},
      {"CR LF, stopped after a row", log_text(kPistonRows, false, "\r\n"), 3, false, false},
      {"LF, stopped after a row", log_text(kPistonRows, false, "\n"), 3, false, false},
      {"no line end after the last line", log_text(kPistonRows, false) + "End recording", 3, true,
       false},
      {"a blank line after the last line", log_text(kPistonRows) + "\r\n", 3, true, false},
      {"a blank line after the last row", log_text(kPistonRows, false) + "\r\n", 3, false, false},
      // A row without its line end may have lost digits of its last field: it is left out.
      {"stopped before the last row's line end",
       log_text({kPistonRows[0], kPistonRows[1]}, false) + kPistonRows[2], 2, false, true},
      {"stopped in the middle of a field",
       log_text({kPistonRows[0], kPistonRows[1]}, false) + cut_row, 2, false, true},
      {"stopped in the last line", log_text(kPistonRows, false) + "End rec", 3, false, true},
  };
  for (const Case& c : cases) {
    DataLog log;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_data_log("log.txt", c.text, log, error))
        << c.what << ": " << error;
    // ASSERT, because the torque check below reads row 1, which needs at least two rows to be
    // there.
    ASSERT_EQ(log.rows.size(), c.rows) << c.what;
    EXPECT_EQ(log.ended, c.ended) << c.what;
    EXPECT_EQ(log.cut, c.cut) << c.what;
    // The last field of the second row: present in each case, and wrong if a carriage return or a
    // cut had reached back into a finished row.
    EXPECT_DOUBLE_EQ(log.at(1, LogColumn::kTorque), 241) << c.what;
  }
}

TEST(DataLogReader, AnEmptyRecordingIsALogWithoutRows) {
  const DataLog log = parsed(log_text({}));
  EXPECT_TRUE(log.rows.empty());
  EXPECT_TRUE(log.ended);
}

// A host that sent no number leaves the C library's spelling of it in fractional columns.
TEST(DataLogReader, FractionalColumnsMayHoldNanAndInfinity) {
  const DataLog log = parsed(log_text({
      "    1\t  nan\t -nan\t  inf\t    0\t-inf\t 0.00\t 0.00\t    0\t 1.00\t    0\t    0\t    0\t"
      "  0.00\t  0.00\t    0\t    0",
  }));
  ASSERT_EQ(log.rows.size(), 1u);
  // NaN is unequal even to itself, so isnan is the test to use; it also ignores the sign that
  // "-nan" carries.
  EXPECT_TRUE(std::isnan(log.at(0, LogColumn::kTas)));
  EXPECT_TRUE(std::isnan(log.at(0, LogColumn::kIas)));
  EXPECT_EQ(log.at(0, LogColumn::kMach), INFINITY);
  EXPECT_EQ(log.at(0, LogColumn::kPitch), -INFINITY);
}

TEST(DataLogReader, RejectsWhatIsNotSuchALogNamingTheLine) {
  const std::string header_line = std::string(kHeader) + "\r\n";
  const std::string row = kPistonRows[0];
  std::string misnamed = kHeader;
  // The tabs on both sides pin the search to the whole column name, and the replacement has the
  // same five characters, so nothing else in the header moves.
  misnamed.replace(misnamed.find("\talt\t"), 5, "\tAlt\t");
  std::string fractional_alt = row;
  // "  502" and "502.9" are both five characters wide, so the row keeps its layout and the
  // fraction is its one fault.
  fractional_alt.replace(fractional_alt.find("  502"), 5, "502.9");
  // Cutting from the last tab on takes torque away and leaves 16 fields.
  std::string short_row = row.substr(0, row.rfind('\t'));

  struct Case {
    std::string text;
    std::string error;  // the whole message, or its start where it ends in "..."
  };
  // The cases that spoil TAS cut the row by position: characters 0 to 5 are the index and its tab,
  // 6 to 10 are TAS, and 11 is the tab after it. A change to the width of the first piston row's
  // index or TAS would break them.
  const Case cases[] = {
      {"", "log.txt:1: expected the line 'Recording Enabled', not an empty file"},
      {"Recording enabled\r\n" + header_line,
       "log.txt:1: expected the line 'Recording Enabled', not 'Recording enabled'"},
      {header_line + header_line,
       "log.txt:1: expected the line 'Recording Enabled', not 'index\tTAS..."},
      {"Recording Enabled\r\n", "log.txt:2: expected the header line, not the end of the file"},
      {"Recording Enabled\r\nindex TAS IAS\r\n",
       "log.txt:2: expected the header line of 17 tab-separated column names (index TAS IAS mach "
       "alt pitch AoA Beta climb gforc roll hp thrst cn1 cn2 jetlb torque), not 1 field"},
      {"Recording Enabled\r\n" + misnamed + "\r\n",
       "log.txt:2: expected column 5 of the header to be 'alt', not 'Alt'"},
      {"Recording Enabled\r\n" + row + "\r\n",
       "log.txt:2: expected column 1 of the header to be 'index', not '   12'"},
      {log_text({row, short_row}),
       "log.txt:4: expected a row of 17 tab-separated numbers, not 16 fields"},
      {log_text({row + "\t0"}),
       "log.txt:3: expected a row of 17 tab-separated numbers, not 18 fields"},
      {log_text({row, ""}),
       "log.txt:4: expected a row of 17 tab-separated numbers, not an empty line"},
      {log_text({"12 250.4 231.0"}),
       "log.txt:3: expected a row of 17 tab-separated numbers, not 1 field"},
      {log_text({fractional_alt}), "log.txt:3: expected a whole number in column alt, not '502.9'"},
      {log_text({"fast" + row.substr(5)}),
       "log.txt:3: expected a whole number in column index, not 'fast'"},
      {log_text({row.substr(0, 6) + "  fast" + row.substr(11)}),
       "log.txt:3: expected a number in column TAS, not '  fast'"},
      {log_text({row.substr(0, 6) + "     " + row.substr(11)}),
       "log.txt:3: expected a number in column TAS, not '     '"},
      {log_text({row.substr(0, 6) + "+250.4" + row.substr(11)}),
       "log.txt:3: expected a number in column TAS, not '+250.4'"},
      {log_text({row}) + row + "\r\n",
       "log.txt:5: expected the end of the file after 'End recording'"},
      {log_text({row}) + "End recording\r\n",
       "log.txt:5: expected the end of the file after 'End recording'"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    DataLog log;
    std::string error;
    EXPECT_FALSE(gaugehost::parse_data_log("log.txt", cases[i].text, log, error)) << "case " << i;
    const std::string& expected = cases[i].error;
    // The "..." marks a message checked by its beginning, used where it goes on to quote the long
    // header line. The size test comes first because size() - 3 on a shorter string would wrap
    // round to a huge number.
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(error.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3))
          << "case " << i;
    } else {
      EXPECT_EQ(error, expected) << "case " << i;
    }
  }
}

// ---- What the chart shows ----------------------------------------------------------------------

TEST(ChartLayout, ChartsTheFlightColumnsAndOnlyTheEngineColumnsInUse) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    // Names in the order the panels are laid out, which is compared too. Other tests rely on that
    // order when they pick the airspeed panel as panels[1] and the load factor panel as panels[3].
    std::vector<const char*> panels;
  };
  const Case cases[] = {
      {"piston",
       kPistonRows,
       {"Altitude", "Airspeed", "Vertical speed", "Load factor", "Attitude", "Power", "Torque"}},
      {"jet",
       kJetRows,
       {"Altitude", "Airspeed", "Vertical speed", "Load factor", "Attitude", "Thrust",
        "Fan speed"}},
  };
  // These are drawn whatever they hold; the engine columns in the next list need at least one row
  // that is not 0.
  const LogColumn flight[] = {LogColumn::kAlt,   LogColumn::kTas,   LogColumn::kIas,
                              LogColumn::kClimb, LogColumn::kGforc, LogColumn::kRoll,
                              LogColumn::kPitch, LogColumn::kAoa};
  const LogColumn engine[] = {LogColumn::kHp,  LogColumn::kThrst, LogColumn::kCn1,
                              LogColumn::kCn2, LogColumn::kJetlb, LogColumn::kTorque};
  for (const Case& c : cases) {
    const DataLog log = parsed(log_text(c.rows));
    const Chart chart = gaugehost::lay_out_chart(log, "data_log.txt");
    const std::string svg = gaugehost::chart_svg(chart);
    std::vector<std::string> names;
    for (const gaugehost::ChartPanel& panel : chart.panels) names.push_back(panel.name);
    EXPECT_EQ(names, std::vector<std::string>(c.panels.begin(), c.panels.end())) << c.what;

    auto polylines = [&](LogColumn column) {
      // The closing quote is part of the search, so a column whose name merely begins with this
      // one is not counted. One polyline per column is right here because the rows have no gaps to
      // break it.
      return occurrences(
          svg, std::string("<polyline data-column=\"") + gaugehost::log_column(column).name + "\"");
    };
    for (LogColumn column : flight) {
      EXPECT_EQ(polylines(column), 1) << c.what << ": " << gaugehost::log_column(column).name;
    }
    for (LogColumn column : engine) {
      bool used = false;
      // What is expected comes from the log itself: one value other than 0 in any row is enough.
      // For the piston rows that leaves hp and torque, for the jet rows thrst, cn1, cn2 and jetlb.
      for (std::size_t r = 0; r < log.rows.size(); ++r) used |= log.at(r, column) != 0;
      EXPECT_EQ(polylines(column), used ? 1 : 0)
          << c.what << ": " << gaugehost::log_column(column).name;
    }
    // Counts are never negative, so a sum of 0 means that none of the three is drawn as a line.
    EXPECT_EQ(
        polylines(LogColumn::kIndex) + polylines(LogColumn::kMach) + polylines(LogColumn::kBeta), 0)
        << c.what;
    EXPECT_NE(svg.find(std::to_string(c.rows.size()) + " rows"), std::string::npos) << c.what;
  }
}

// Each point sits where its index and value put it: the first index at the left edge, the last at
// the right, higher values higher up, every value inside its panel's axis.
TEST(ChartLayout, PlacesEachRowByItsIndexAndValue) {
  const DataLog log = parsed(log_text(kPistonRows));
  const Chart chart = gaugehost::lay_out_chart(log, "data_log.txt");
  for (const gaugehost::ChartPanel& panel : chart.panels) {
    for (LogColumn column : panel.series) {
      const char* name = gaugehost::log_column(column).name;
      const std::vector<const Trace*> traces = traces_of(chart, column);
      // All three rows hold ordinary values, so a column is one unbroken trace, and points[r]
      // below can be matched with row r of the log.
      ASSERT_EQ(traces.size(), 1u) << name;
      const std::vector<gaugehost::ChartPoint>& points = traces[0]->points;
      ASSERT_EQ(points.size(), log.rows.size()) << name;
      EXPECT_DOUBLE_EQ(points.front().x, panel.plot.x) << name;
      EXPECT_DOUBLE_EQ(points.back().x, panel.plot.x + panel.plot.width) << name;
      for (std::size_t r = 0; r < points.size(); ++r) {
        const double v = log.at(r, column);
        EXPECT_LE(panel.y_min, v) << name << " row " << r;
        EXPECT_GE(panel.y_max, v) << name << " row " << r;
        // Chart y grows downwards: a value at y_max falls on plot.y, the top edge, one at y_min on
        // plot.y + plot.height, and one midway between them at half the height.
        EXPECT_DOUBLE_EQ(points[r].y, panel.plot.y + panel.plot.height * (panel.y_max - v) /
                                                         (panel.y_max - panel.y_min))
            << name << " row " << r;
      }
    }
  }
}

// A log still being written has a row more by the second pass over it: only the rows the first
// pass ranged are drawn, each inside its panel.
TEST(ChartLayout, TheSecondPassDrawsOnlyTheRowsTheFirstRanged) {
  const DataLog log = parsed(log_text(kPistonRows));
  std::vector<std::string> grown = kPistonRows;
  // The extra row goes far past the others in index, altitude, speeds, climb and load factor. If
  // it were drawn on axes ranged without it, its points would fall above their panels and right of
  // their edge, which the checks at the end would catch.
  grown.push_back(
      "   15\t999.0\t999.0\t0.999\t99999\t 2.50\t 3.14\t-0.50\t99999\t 9.99\t   -4\t  120\t    0\t"
      "  0.00\t  0.00\t    0\t  240");
  const DataLog longer = parsed(log_text(grown));
  // Counts the calls of `rows`. The layout reads the log through this function once per pass, so
  // the first call can serve three rows and a later one four, like a file that grew in between.
  int pass = 0;
  const gaugehost::LogRows rows = [&](const std::function<void(const gaugehost::LogRow&)>& visit,
                                      gaugehost::LogEnding& ending, std::string&) {
    // Both logs are const objects of the same type, so the conditional names one of them without
    // copying it, and the loop's references stay valid.
    for (const gaugehost::LogRow& row : (pass++ == 0 ? log : longer).rows) visit(row);
    ending = {true, false};
    return true;
  };
  Chart chart;
  std::string error;
  ASSERT_TRUE(gaugehost::lay_out_chart(rows, "data_log.txt", chart, error)) << error;
  for (const gaugehost::ChartPanel& panel : chart.panels) {
    for (LogColumn column : panel.series) {
      for (const Trace* trace : traces_of(chart, column)) {
        // Three points, not four: the row that appeared between the passes must be missing from
        // each trace.
        EXPECT_EQ(trace->points.size(), kPistonRows.size()) << gaugehost::log_column(column).name;
        for (const gaugehost::ChartPoint& point : trace->points) {
          EXPECT_GE(point.y, panel.plot.y) << gaugehost::log_column(column).name;
          EXPECT_LE(point.x, panel.plot.x + panel.plot.width) << gaugehost::log_column(column).name;
        }
      }
    }
  }
}

// A value that never goes below 0 keeps its axis on 0 (a speed at rest stays on the bottom of its
// panel), and one that never goes above 0 keeps it there at the top; a value that crosses 0 has
// room either side of it.
TEST(ChartAxes, AValueThatStaysOnOneSideOfZeroKeepsItsAxisThere) {
  // The lowest and highest value of a column, from which value_axis makes the ends of its axis.
  const struct {
    double lo;
    double hi;
    double min;  // NaN: below the lowest value, whatever it is
    double max;
  } cases[] = {
      {0, 150, 0, NAN}, {0, 0.7, 0, NAN},   {0.5, 97, 0, NAN},
      {-40, 0, NAN, 0}, {-3, -0.2, NAN, 0}, {-3, 5, NAN, NAN},
  };
  for (const auto& c : cases) {
    const gaugehost::Axis axis = gaugehost::value_axis(c.lo, c.hi);
    const std::string what = std::to_string(c.lo) + " to " + std::to_string(c.hi);
    // NaN marks an end with no fixed value. It compares unequal to everything, so it has to be
    // recognised by isnan before any comparison. Such an end must lie strictly beyond the data, to
    // leave room.
    if (std::isnan(c.min)) {
      EXPECT_LT(axis.min, c.lo) << what;
    } else {
      // Exactly 0, even where the data stop short of it: for 0.5 to 97 the axis still starts at 0,
      // not at 0.5 or a little below.
      EXPECT_EQ(axis.min, c.min) << what;
    }
    if (std::isnan(c.max)) {
      EXPECT_GT(axis.max, c.hi) << what;
    } else {
      EXPECT_EQ(axis.max, c.max) << what;
    }
  }
}

TEST(ChartLayout, LeavesGapsForValuesNoFlightHas) {
  std::vector<std::string> rows = kPistonRows;
  // A fourth row after the two that are about to be spoiled: without it the gap would be at the
  // end and there would be no second trace to find.
  rows.push_back(kPistonRows[2]);
  rows[1].replace(6, 5, "  nan");  // TAS
  // Finite, and so accepted by the reader, but beyond any airspeed: the chart has to treat it as a
  // gap just as it does the nan. As wide as the field it replaces, it leaves the columns after it
  // in place.
  rows[2].replace(6, 5, "1e300");
  const DataLog log = parsed(log_text(rows));
  const Chart chart = gaugehost::lay_out_chart(log, "data_log.txt");
  const std::vector<const Trace*> tas = traces_of(chart, LogColumn::kTas);
  // Rows 1 and 2 drop out, which leaves rows 0 and 3 each alone on its side of the gap: two traces
  // of one point.
  ASSERT_EQ(tas.size(), 2u);
  EXPECT_EQ(tas[0]->points.size(), 1u);  // drawn as a dot
  EXPECT_EQ(tas[1]->points.size(), 1u);
  EXPECT_EQ(occurrences(gaugehost::chart_svg(chart), "<circle data-column=\"TAS\""), 2);
  EXPECT_LT(chart.panels[1].y_max, 1000) << "the airspeed axis is not stretched to 1e300";
}

// A long recording is drawn with a few points per pixel column, and keeps its peaks.
TEST(ChartLayout, ThinsLongRecordingsButKeepsTheirPeaks) {
  const std::string level =
      "\t200.0\t190.0\t0.300\t 3000\t 2.00\t 3.00\t 0.00\t    0\t 1.00\t    0\t    0\t    0\t"
      "  0.00\t  0.00\t    0\t    0";
  std::vector<std::string> rows;
  for (int i = 0; i < 50000; ++i) {
    std::string row = std::to_string(i) + level;
    // Load factor is the first field in the row that reads " 1.00", so find lands on it. One row
    // in 50000 is changed, which thinning by taking every n-th row would almost surely lose.
    if (i == 31234) row.replace(row.find(" 1.00"), 5, " 4.50");  // a hard pull
    rows.push_back(row);
  }
  const Chart chart = gaugehost::lay_out_chart(parsed(log_text(rows)), "data_log.txt");
  const gaugehost::ChartPanel& g = chart.panels[3];
  // Guards the fixed panel number above: if the order of the panels changes, the test stops here
  // instead of measuring another column.
  ASSERT_EQ(g.series.front(), LogColumn::kGforc);
  const std::vector<const Trace*> traces = traces_of(chart, LogColumn::kGforc);
  ASSERT_EQ(traces.size(), 1u);
  // At most four points per pixel column. The cast drops any fraction of a pixel from the width,
  // and the + 4 allows for that last partial column.
  EXPECT_LE(traces[0]->points.size(), 4 * static_cast<std::size_t>(g.plot.width) + 4);
  const double peak_y = g.plot.y + g.plot.height * (g.y_max - 4.5) / (g.y_max - g.y_min);
  // Indexes 0 to 49999 span the width of the plot, so the peak belongs at 31234/49999 of it, about
  // 62.5 percent.
  const double peak_x = g.plot.x + g.plot.width * 31234 / 49999;
  bool kept = false;
  for (const gaugehost::ChartPoint& p : traces[0]->points) {
    // Both coordinates must match: a peak of the right height moved to the edge of its pixel
    // column would not do. The tolerance allows for rounding in positions worked out here by a
    // separate sum.
    kept |= std::fabs(p.y - peak_y) < 1e-9 && std::fabs(p.x - peak_x) < 1e-9;
  }
  EXPECT_TRUE(kept) << "the 4.5 g peak at index 31234";
}

TEST(ChartLayout, AnEmptyRecordingShowsEmptyAxesWithANote) {
  const Chart chart = gaugehost::lay_out_chart(parsed(log_text({})), "data_log.txt");
  EXPECT_EQ(chart.panels.size(), 5u) << "the flight panels, no engine panel";
  const std::string svg = gaugehost::chart_svg(chart);
  EXPECT_EQ(occurrences(svg, "<polyline"), 0);
  // One note for each of the five flight panels, which are laid out even though there is nothing
  // to draw in them.
  EXPECT_EQ(occurrences(svg, "no rows recorded"), 5);
  EXPECT_NE(svg.find("data_log.txt \xE2\x80\x94 no rows"), std::string::npos);
}

TEST(ChartLayout, TitleNamesTheFileAndSaysWhenTheRecordingWasCutOff) {
  struct Case {
    std::string name;
    bool ended;
    // The escaped bytes are a dash in UTF-8. A hexadecimal escape swallows as many hexadecimal
    // digits as follow it, so the space after \x94 is needed: with the 3 directly behind it, the
    // digit would become part of the escape.
    std::string title;  // as it appears in the SVG
  };
  const Case cases[] = {
      {"data_log.txt", true, "data_log.txt \xE2\x80\x94 3 rows, index 12 to 14"},
      {"a<b>&\"c\".txt", true, "a&lt;b&gt;&amp;&quot;c&quot;.txt \xE2\x80\x94 3 rows"},
      {"vol\xE9.txt", true, "vol?.txt \xE2\x80\x94 3 rows"},  // not UTF-8: shown as '?'
      {"data_log.txt", false, "data_log.txt \xE2\x80\x94 3 rows"},
  };
  for (const Case& c : cases) {
    const std::string svg = gaugehost::chart_svg(
        gaugehost::lay_out_chart(parsed(log_text(kPistonRows, c.ended)), c.name));
    EXPECT_NE(svg.find(c.title), std::string::npos) << c.name;
    // Two truth values compared: the notice must be there when the recording was not ended and
    // absent when it was, so one line checks both directions.
    EXPECT_EQ(svg.find("Recording cut off") != std::string::npos, !c.ended) << c.name;
  }
}

// ---- Writing -----------------------------------------------------------------------------------

// Each test its own files: ctest runs the tests of a program side by side.
class ChartFile : public testing::Test {
 protected:
  // Must stay the first member: members are initialised in the order they are declared, and the
  // two paths below are built from this name.
  const std::string name_ = testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string log_ = module_path("chart_test_log_" + name_ + ".txt");
  const std::string out_ = module_path("chart_test_out_" + name_ + ".svg");
  // Each test starts with a good log of three rows in place; one that needs another log overwrites
  // it.
  void SetUp() override { write_file(log_, log_text(kPistonRows)); }
  void TearDown() override {
    std::remove(log_.c_str());
    std::remove(out_.c_str());
  }
};

TEST_F(ChartFile, WritesTheSvgOfTheLog) {
  // With a file already at the output path, the checks below also show that a successful run
  // replaces its content.
  write_file(out_, "an older chart");
  std::string error;
  ASSERT_TRUE(gaugehost::write_chart(log_, out_, error)) << error;
  const std::string svg = read_file(out_);
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("chart_test_log_" + name_ + ".txt \xE2\x80\x94 3 rows"), std::string::npos)
      << "titled with the file name, without its folder";
  // The last seven characters are the closing tag and its line end, so a chart that was cut short
  // would not pass.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_FALSE(exists(out_ + ".partial"));
}

// A link left under the chart's partial name, to a file or to none, is replaced by the chart's
// own file: nothing is written through it.
TEST_F(ChartFile, ALeftoverPartialLinkIsNotWrittenThrough) {
  const std::string target = module_path("chart_test_link_target_" + name_ + ".txt");
  // Two rounds over the same paths: first the link leads to a file, then, after the cleanup at the
  // end of the first round, to a name that does not exist.
  for (const bool target_exists : {true, false}) {
    if (target_exists) write_file(target, "someone else's");
    // symlink fails if the name is already taken, so the second round can start only if the first
    // write_chart left nothing under the partial name.
    ASSERT_EQ(symlink(target.c_str(), (out_ + ".partial").c_str()), 0);
    std::string error;
    EXPECT_TRUE(gaugehost::write_chart(log_, out_, error)) << error;
    // "(missing)" keeps an absent target apart from an empty one. In the second round, writing
    // through the link would create the target, and this comparison would show it.
    EXPECT_EQ(exists(target) ? read_file(target) : "(missing)",
              target_exists ? "someone else's" : "(missing)")
        << "target exists: " << target_exists;
    // Had the link itself been renamed to the output name, the chart would be a link to the
    // target; it must be a file of its own.
    EXPECT_FALSE(std::filesystem::is_symlink(out_)) << "target exists: " << target_exists;
    EXPECT_EQ(read_file(out_).rfind("<?xml", 0), 0u) << "target exists: " << target_exists;
    // symlink_status looks at the link and not at what it leads to. In the second round a plain
    // exists would follow the leftover link to a missing file and report that nothing is there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(out_ + ".partial")))
        << "target exists: " << target_exists;
    std::remove(target.c_str());
    std::remove(out_.c_str());
  }
}

TEST_F(ChartFile, FailsWithoutTouchingAnExistingChart) {
  struct Case {
    std::string log_text;  // "" for no log file at all
    std::string output;
    std::string error;
  };
  const std::string bad_log = "Recording Enabled\r\nindex\r\n";
  const Case cases[] = {
      {"", out_, "cannot read " + module_path("chart_test_missing.txt")},
      {bad_log, out_, log_ + ":2: expected the header line of 17 tab-separated column names ("},
      {log_text(kPistonRows), module_path("chart_test_out.jpg"),
       "expected a chart file name ending in .png or .svg, not '" +
           module_path("chart_test_out.jpg") + "'"},
      {log_text(kPistonRows), module_path("chart_test_out.png"),
       "PNG charts need the Windows build (gaugehost.exe); this build writes .svg charts"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Written before each run, so that finding the same words afterwards proves that the failed
    // run neither truncated nor replaced the file.
    write_file(c.output, "an older chart");
    // The log file is shared by the cases and case 1 leaves a bad one behind, so the later cases
    // write a good log again. That way their errors can come from the name of the output alone.
    if (!c.log_text.empty()) write_file(log_, c.log_text);
    std::string error;
    EXPECT_FALSE(gaugehost::write_chart(
        c.log_text.empty() ? module_path("chart_test_missing.txt") : log_, c.output, error))
        << "case " << i;
    // Compared up to the length of the expected text, so a case may give just the beginning of its
    // message, as the one with the long list of column names does.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << "case " << i;
    EXPECT_EQ(read_file(c.output), "an older chart") << "case " << i;
    EXPECT_FALSE(exists(c.output + ".partial")) << "case " << i;
    // TearDown removes out_; the outputs that some cases name for themselves have to be removed
    // here.
    if (c.output != out_) std::remove(c.output.c_str());
  }
}

}  // namespace
