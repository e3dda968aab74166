// corvane's data log through the host core: recordings started and stopped by clicks at the
// record area, compared byte for byte with the file expected (CR LF line ends in the Windows
// build), the row counter and the state icons, recordings that cannot start, and the values each
// panel stores.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_refusals.h"
#endif

#include "corvane_support.h"
#include "recorder/log_format.h"
#include "support/comma_locale.h"

namespace {

using namespace corvane_test;

// The column names, or their formats, separated by tabs.
std::string joined(const char* data_log::Column::*part) {
  std::string line;
  for (const data_log::Column& column : data_log::kColumns) {
    line += (line.empty() ? "" : "\t") + std::string(column.*part);
  }
  return line;
}

// The lines of a recording as the format's definition gives them; FormatDefinition pins them.
const std::string kFirstLine = data_log::kFirstLine;
const std::string kHeader = joined(&data_log::Column::name);
const std::string kLastLine = data_log::kLastLine;
constexpr const char* kLog = data_log::kFileName;
constexpr Cell kRowCounter{1, 1};
constexpr uint32_t kBank = 80;

// The one definition of the log's format (recorder/log_format.h), which the module writes by and
// readers of a log read by, pinned as a reader expects it. Every other test takes the lines from
// the definition.
TEST(CorvaneDataLog, FormatDefinition) {
  EXPECT_STREQ(data_log::kFileName, "data_log.txt");
  EXPECT_STREQ(data_log::kFirstLine, "Recording Enabled");
  EXPECT_EQ(
      joined(&data_log::Column::name),
      "index\tTAS\tIAS\tmach\talt\tpitch\tAoA\tBeta\tclimb\tgforc\troll\thp\tthrst\tcn1\tcn2\t"
      "jetlb\ttorque");
  EXPECT_EQ(joined(&data_log::Column::format),
            "%5d\t%5.1f\t%5.1f\t%5.3f\t%5d\t%5.2f\t%5.2f\t%5.2f\t%5d\t%5.2f\t%5d\t%5d\t%5d\t%6.2f\t"
            "%6.2f\t%5d\t%5d");
  EXPECT_STREQ(data_log::kLastLine, "End recording");
  for (const data_log::Column& column : data_log::kColumns) {
    EXPECT_EQ(column.integer, std::string(column.format).back() == 'd') << column.name;
  }
}

// A steady flight: every value the log prints has its source set.
void steady_flight(Corvane& c) {
  c.set(61, 250);           // 287.7 mph, 463.0 km/h
  c.word(175, 25671);       // 231.039 mph indicated
  c.set(64, 7168);          // Mach 0.350
  c.set(73, 1000);          // 1000 m, 3280 ft
  c.set(2, 0);              // ground at sea level
  c.set(78, -2.5);          // pitch 2.50 up
  c.set(789, 0.0548);       // AoA 3.14 degrees
  c.set(790, -0.00872665);  // Beta -0.50 degrees
  c.set(65, 666.76);        // 512 ft/min, 2.6 m/s
  c.set(351, 642);          // 1.02 g
  c.set(402, 66330);        // 120.6 hp, 89.9 kW
  c.set(390, 2400);         // rpm, for the metric torque
  c.set(702, 1500);         // thrust
  c.set(626, 85.25);        // CN1
  c.set(627, 101.4);        // CN2
  c.set(633, 3000.9);       // LbT
  c.set(404, 240.2);        // torque
}

// Updates at ticks from to to, one tick each, rolling at half a degree per tick: the samples at
// ticks 9, 18, 27, 36 see roll rates of -8, -10, -8, -10 degrees per second.
void fly(Corvane& c, int from, int to) {
  for (int tick = from; tick <= to; ++tick) {
    c.set(kBank, 0.5 * tick);
    c.update_at(tick);
  }
}

// The steady flight on a panel, rolling, up to tick 19: a recording from there to tick 40 takes
// the samples at ticks 27 and 36, rows 2 and 3.
gaugehost::Gauge* steady_on(Corvane& c, const char* panel) {
  gaugehost::Gauge* g = c.install(panel);
  steady_flight(c);
  fly(c, 0, 19);
  return g;
}

// The one row of a log whose fields were given values far beyond their columns: each field as
// long as its value needs (a sign, 301 digits and one decimal for TAS), the integer column
// saturated, and the others as the C library prints them.
void expect_fields_uncut(const std::string& log) {
  const std::size_t start = log.find("    0\t");
  ASSERT_NE(start, std::string::npos) << log;
  const std::string row = log.substr(start, log.find(kLineEnd, start) - start);
  std::vector<std::string> fields;
  for (std::size_t at = 0, tab;; at = tab + 1) {
    tab = row.find('\t', at);
    fields.push_back(row.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
  }
  ASSERT_EQ(fields.size(), 17u) << row;
  EXPECT_EQ(fields[1].size(), 1 + 301 + 2u) << "TAS: a sign, 301 digits, one decimal";
  EXPECT_EQ(fields[3].size(), 304 + 4u) << "Mach: 304 digits, three decimals";
  EXPECT_EQ(fields[4], "2147483647");
  char expected[400];
  std::snprintf(expected, sizeof expected, "%5.2f", -1e300);
  EXPECT_EQ(fields[5], expected);
  std::snprintf(expected, sizeof expected, "%6.2f", -1.7976931348623157e308);
  EXPECT_EQ(fields[13], expected);
  EXPECT_EQ(fields[13].size(), 313u) << "a sign, 309 digits, a point and two decimals";
}

// A recording between two clicks at the record area of one gauge: the flight before the first
// click (which installs the gauges and gives the one clicked), the flight while it records, and
// the rows the log holds between its head and its last line; then what else the run must leave.
struct Recording {
  const char* name;
  gaugehost::Gauge* (*before)(Corvane& c);
  void (*recording)(Corvane& c);
  std::vector<std::string> rows;  // none: `then` checks the rows
  void (*then)(Corvane& c, gaugehost::Gauge* clicked, const std::string& log) = nullptr;
};

const Recording kRecordings[] = {
    {"on the US panel",
     [](Corvane& c) { return steady_on(c, "us"); },
     [](Corvane& c) { fly(c, 20, 40); },
     {"    2\t287.7\t231.0\t0.350\t 3280\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t   -8\t  120\t 1500\t"
      " 85.25\t101.40\t 3000\t  240",
      "    3\t287.7\t231.0\t0.350\t 3280\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t  -10\t  120\t 1500\t"
      " 85.25\t101.40\t 3000\t  240"}},
    // Metric values: km/h, metres, metres per second, kilowatts, newtons, newton metres.
    {"on the metric panel",
     [](Corvane& c) { return steady_on(c, "gr"); },
     [](Corvane& c) { fly(c, 20, 40); },
     {"    2\t463.0\t371.8\t0.350\t 1000\t 2.50\t 3.14\t-0.50\t    2\t 1.02\t   -8\t   89\t 6672\t"
      " 85.25\t101.40\t13348\t  357",
      "    3\t463.0\t371.8\t0.350\t 1000\t 2.50\t 3.14\t-0.50\t    2\t 1.02\t  -10\t   89\t 6672\t"
      " 85.25\t101.40\t13348\t  357"}},
    // A row, field by field; and integer columns truncating toward zero (an altitude of -0.7 feet
    // prints as 0). Twelve samples before the recording starts; the thirteenth, 9 ticks after a
    // bank of 10.9, sees 12.2: (2 x -18) / 9 = -4.
    {"field by field, integers truncated toward zero",
     [](Corvane& c) {
       gaugehost::Gauge* us = c.install("us");
       c.set(61, 250.43 / 1.150779);
       c.word(175, 25671);                 // 231.039
       c.set(64, 0.35 / 0.00004883);       // Mach 0.35
       c.set(73, 502.9 / 3.28084);         // 502.9 ft
       c.set(78, -2.5);                    // pitch 2.5
       c.set(789, 3.14 * 3.141592 / 180);  // AoA 3.14
       c.set(790, -0.5 * 3.141592 / 180);  // Beta -0.5
       c.set(65, 512.7 / 0.76894453125);   // 512.7 ft/min
       c.set(351, 1.02 / 0.0015889);       // 1.02 g
       c.set(402, 120.6 / 0.0018182);      // 120.6 hp
       c.set(404, 240.2);
       c.set(kBank, 10.9);
       for (int tick = 0; tick <= 108; ++tick) c.update_at(tick);
       if (us != nullptr) {
         EXPECT_EQ(c.text(us, kRowCounter), "   12");
       }
       return us;
     },
     [](Corvane& c) {
       c.set(kBank, 12.2);
       c.update_at(117);
       c.set(73, -0.7 / 3.28084);
       for (int tick = 118; tick <= 126; ++tick) c.update_at(tick);
     },
     {std::string("   12") + "\t250.4" + "\t231.0" + "\t0.350" + "\t  502" + "\t 2.50" + "\t 3.14" +
          "\t-0.50" + "\t  512" + "\t 1.02" + "\t   -4" + "\t  120" + "\t    0" + "\t  0.00" +
          "\t  0.00" + "\t    0" + "\t  240",
      "   13\t250.4\t231.0\t0.350\t    0\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t"
      "    0\t  120\t    0\t  0.00\t  0.00\t    0\t  240"}},
    // A row holds what each readout stored on its latest update: those before the Roll readout in
    // the tree (Ft among them) stored this cycle's value, those after it (Pitch among them) last
    // cycle's.
    {"this cycle's values and the last",
     [](Corvane& c) {
       gaugehost::Gauge* us = c.install("us");
       c.set(73, 100);  // 328 ft
       c.set(78, -1);   // pitch 1.00
       fly(c, 0, 8);
       return us;
     },
     [](Corvane& c) {
       c.set(73, 200);  // 656 ft
       c.set(78, -2);   // pitch 2.00
       fly(c, 9, 9);
     },
     {"    0\t  0.0\t  0.0\t0.000\t  656\t 1.00\t 0.00\t 0.00\t    0\t 0.00\t   -8\t"
      "    0\t    0\t  0.00\t  0.00\t    0\t    0"}},
    // While only the US Navy panel runs, TAS and IAS keep what another panel stored last, or 0.0.
    {"the US Navy panel stores no airspeeds",
     [](Corvane& c) {
       gaugehost::Gauge* kt = c.install("kt");
       steady_flight(c);
       return kt;
     },
     [](Corvane& c) {
       fly(c, 0, 9);  // row 0: kt alone
       gaugehost::Gauge* us = c.install("us");
       fly(c, 10, 18);  // row 1: us stores its airspeeds too
       c.driver().kill(*us);
       c.set(61, 100);  // kt shows the change, and stores nothing
       fly(c, 19, 27);  // row 2: kt alone again
     },
     {"    0\t  0.0\t  0.0\t0.350\t 3280\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t   -8\t  120\t 1500\t"
      " 85.25\t101.40\t 3000\t  240",
      "    1\t287.7\t231.0\t0.350\t 3280\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t  -10\t  120\t 1500\t"
      " 85.25\t101.40\t 3000\t  240",
      "    2\t287.7\t231.0\t0.350\t 3280\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t   -8\t  120\t 1500\t"
      " 85.25\t101.40\t 3000\t  240"},
     [](Corvane& c, gaugehost::Gauge* kt, const std::string&) {
       EXPECT_EQ(c.text(kt, {2, 2}), "100.0");
     }},
    // The last values belong to the module, not to a panel: each holds what its latest writer
    // stored, in that panel's units. After the metric panel, the US Navy panel stores everything
    // but the airspeeds, which stay in km/h.
    {"each value in its last writer's units",
     [](Corvane& c) {
       gaugehost::Gauge* gr = c.install("gr");
       steady_flight(c);
       fly(c, 0, 4);
       if (gr != nullptr) c.driver().kill(*gr);
       return c.install("kt");
     },
     [](Corvane& c) {
       c.set(73, 2000);
       fly(c, 5, 9);
     },
     {"    0\t463.0\t371.8\t0.350\t 6561\t 2.50\t 3.14\t-0.50\t  512\t 1.02\t   -8\t"
      "  120\t 1500\t 85.25\t101.40\t 3000\t  240"}},
    // A host that takes its data block away: the IAS readout shows "  ---" and its last value
    // stays as it was.
    {"a data block withdrawn",
     [](Corvane& c) {
       gaugehost::Gauge* us = c.install("us");
       c.word(175, 25671);
       fly(c, 0, 4);
       GAUGE_IMPORT_ENTRY* imports = c.module()->library.import_table;
       EXPECT_EQ(imports[1].id, 2u);
       imports[1].ptr = nullptr;
       return us;
     },
     [](Corvane& c) { fly(c, 5, 9); },
     {"    0\t  0.0\t231.0\t0.000\t    0\t 0.00\t 0.00\t 0.00\t    0\t 0.00\t   -8\t"
      "    0\t    0\t  0.00\t  0.00\t    0\t    0"},
     [](Corvane& c, gaugehost::Gauge* us, const std::string&) {
       EXPECT_EQ(c.text(us, {2, 3}), "  ---");
     }},
    // Fields take the room they need: nothing is cut, whatever the host sends; a value that is
    // not a number still ends its field, and every row ends its line.
    {"fields never cut",
     [](Corvane& c) { return c.install("us"); },
     [](Corvane& c) {
       c.set(61, -1e300);                    // TAS, about -1.15e300
       c.set(64, 1e308);                     // Mach, about 4.9e303
       c.set(73, 1e300);                     // altitude, saturating its integer column
       c.set(78, 1e300);                     // pitch, reversed exactly
       c.set(626, -1.7976931348623157e308);  // CN1, unconverted
       c.set(789, std::numeric_limits<double>::quiet_NaN());
       c.set(790, std::numeric_limits<double>::infinity());
       fly(c, 0, 9);
     },
     {},
     [](Corvane&, gaugehost::Gauge*, const std::string& log) { expect_fields_uncut(log); }},
    // A value that is not a number is spelled "nan" with its sign in both builds, right-aligned
    // in its field as a number is.
    {"not a number spelled with its sign",
     [](Corvane& c) { return c.install("us"); },
     [](Corvane& c) {
       c.set(61, -std::numeric_limits<double>::quiet_NaN());  // TAS, "%5.1f"
       c.set(64, std::numeric_limits<double>::quiet_NaN());   // Mach, "%5.3f"
       fly(c, 0, 9);
     },
     {"    0\t -nan\t  0.0\t  nan\t    0\t 0.00\t 0.00\t 0.00\t    0\t 0.00\t   -8\t"
      "    0\t    0\t  0.00\t  0.00\t    0\t    0"}},
};

// Runs a recording in a folder of its own: the log must be its head, the rows named and its last
// line, byte for byte (the head and the last line alone where `then` checks the rows).
void run(const Recording& r) {
  SCOPED_TRACE(r.name);
  ScratchFolder folder;
  Corvane corvane;
  gaugehost::Gauge* clicked = r.before(corvane);
  ASSERT_NE(clicked, nullptr);
  ASSERT_TRUE(corvane.click(clicked, kPlayX, kPlayY));
  r.recording(corvane);
  ASSERT_TRUE(corvane.click(clicked, kPlayX, kPlayY));
  const std::string log = folder.read(kLog);
  if (!r.rows.empty()) {
    std::vector<std::string> expected = {kFirstLine, kHeader};
    expected.insert(expected.end(), r.rows.begin(), r.rows.end());
    expected.push_back(kLastLine);
    EXPECT_EQ(log, lines(expected));
  } else {
    const std::string head = lines({kFirstLine, kHeader});
    const std::string end = lines({kLastLine});
    EXPECT_EQ(log.substr(0, head.size()), head) << log;
    EXPECT_EQ(log.size() > end.size() ? log.substr(log.size() - end.size()) : log, end) << log;
  }
  if (r.then != nullptr) r.then(corvane, clicked, log);
}

TEST(CorvaneDataLog, RecordingsBetweenTwoClicks) {
  for (const Recording& r : kRecordings) run(r);
}

// A host process with a decimal-comma locale: the modules share its C library, and the log (the
// recording on the US panel, the table's first) and the readouts still write decimal points.
TEST(CorvaneDataLog, DecimalPointsWhateverTheLocale) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale on this machine";
  run(kRecordings[0]);
  Corvane readouts;
  gaugehost::Gauge* us = readouts.install("us");
  ASSERT_NE(us, nullptr);
  readouts.set(61, 250);
  readouts.update();
  EXPECT_EQ(readouts.text(us, {2, 2}), "287.7");
}

// Starting again keeps the log of the recording before under a new name and starts a new
// data_log.txt; the index goes on from the samples counted so far, and the counter keeps its
// value when a recording ends.
TEST(CorvaneDataLog, SecondRecordingKeepsTheFirstAndContinuesTheIndex) {
  ScratchFolder folder;
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  fly(corvane, 0, 18);  // rows 0 and 1
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  const std::string first = folder.read(kLog);
  EXPECT_EQ(first.substr(first.size() - kLastLine.size() - std::strlen(kLineEnd)),
            kLastLine + kLineEnd);
  corvane.update_at(19);
  EXPECT_EQ(corvane.text(us, kRowCounter), "    2");
  fly(corvane, 20, 27);  // row 2, idle
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  fly(corvane, 28, 36);  // row 3
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  EXPECT_EQ(folder.read(kLog),
            lines({kFirstLine, kHeader,
                   "    3\t  0.0\t  0.0\t0.000\t    0\t 0.00\t 0.00\t 0.00\t    0\t 0.00\t  -10\t"
                   "    0\t    0\t  0.00\t  0.00\t    0\t    0",
                   kLastLine}));
  EXPECT_EQ(folder.read("data_log-001.txt"), first) << "the first recording, kept whole";
}

// A new recording keeps a log that is not empty under the first free name of data_log-NNN.txt,
// never replacing a file already there; an empty one is simply replaced.
TEST(CorvaneDataLog, ANewRecordingNeverDestroysAnOlderLog) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // files there before the click
    std::vector<std::pair<std::string, std::string>> after;   // what must be there afterwards
  } cases[] = {
      {"none before", {}, {{"data_log-001.txt", "(missing)"}}},
      {"an older log", {{"data_log.txt", "old"}}, {{"data_log-001.txt", "old"}}},
      {"an empty log", {{"data_log.txt", ""}}, {{"data_log-001.txt", "(missing)"}}},
      {"names taken",
       {{"data_log.txt", "third"}, {"data_log-001.txt", "first"}, {"data_log-002.txt", "second"}},
       {{"data_log-001.txt", "first"},
        {"data_log-002.txt", "second"},
        {"data_log-003.txt", "third"}}},
      {"a gap is filled",
       {{"data_log.txt", "new"}, {"data_log-002.txt", "older"}},
       {{"data_log-001.txt", "new"}, {"data_log-002.txt", "older"}}},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    for (const auto& [name, text] : c.before) {
      std::ofstream(folder.path() / name, std::ios::binary) << text;
    }
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    corvane.update_at(0);
    ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
    corvane.update_at(1);
    EXPECT_EQ(corvane.play_icon(us), 0x2000u) << c.what << ": recording";
    ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
    for (const auto& [name, text] : c.after) {
      EXPECT_EQ(folder.read(name), text) << c.what << ": " << name;
    }
    const std::string log = folder.read(kLog);
    EXPECT_EQ(log.substr(0, kFirstLine.size()), kFirstLine) << c.what;
  }
}

// Two recorders in one folder, a second copy of the module beside the first (its own state, as
// another process's would be): each starts while the other records, keeps the other's log under a
// new name without stopping it, and every recording ends whole in a file of its own.
TEST(CorvaneDataLog, TwoRecordersInOneFolderBothRecord) {
  ScratchDir copies("corvane-copy");
  std::error_code failed;
  const std::filesystem::path second = copies.path() / "corvane_second.gau";
  std::filesystem::copy_file(module_path("corvane.gau"), second, failed);
#if !defined(_WIN32)
  std::filesystem::copy(module_path("corvane.bitmaps"), copies.path() / "corvane_second.bitmaps",
                        std::filesystem::copy_options::recursive, failed);
#endif
  ASSERT_FALSE(failed) << failed.message();
  ScratchFolder folder;
  Corvane corvane;
  std::string error;
  gaugehost::Module* other = corvane.driver().load(second.string(), error);
  ASSERT_NE(other, nullptr) << error;
  gaugehost::Gauge* first = corvane.install("us");
  gaugehost::Gauge* next = corvane.install(other, "us");
  ASSERT_TRUE(first != nullptr && next != nullptr);
  const auto recording = [&](gaugehost::Gauge* g) { return corvane.play_icon(g) == 0x2000u; };
  fly(corvane, 0, 0);
  ASSERT_TRUE(corvane.click(first, kPlayX, kPlayY));
  fly(corvane, 1, 9);  // a row in the first's log
  ASSERT_TRUE(corvane.click(next, kPlayX, kPlayY));
  fly(corvane, 10, 18);  // a row in each
  EXPECT_TRUE(recording(first)) << "the first records on";
  EXPECT_TRUE(recording(next)) << "the second started while the first recorded";
  ASSERT_TRUE(corvane.click(first, kPlayX, kPlayY));
  fly(corvane, 19, 19);
  ASSERT_TRUE(corvane.click(first, kPlayX, kPlayY));  // and again, while the second records
  fly(corvane, 20, 27);
  EXPECT_TRUE(recording(first)) << "the first started again while the second recorded";
  ASSERT_TRUE(corvane.click(next, kPlayX, kPlayY));
  fly(corvane, 28, 28);
  ASSERT_TRUE(corvane.click(first, kPlayX, kPlayY));
  fly(corvane, 29, 29);
  const auto rows_of = [](const std::string& log) {
    std::vector<std::string> rows;
    for (std::size_t at = 0, end; (end = log.find(kLineEnd, at)) != std::string::npos;
         at = end + std::strlen(kLineEnd)) {
      const std::string line = log.substr(at, end - at);
      if (line != kFirstLine && line != kHeader && line != kLastLine)
        rows.push_back(line.substr(0, 5));
    }
    return rows;
  };
  // The first's first recording, kept when the second started; the second's, kept when the first
  // started again; the first's second.
  const struct {
    const char* name;
    std::vector<std::string> indexes;
  } kept[] = {
      {"data_log-001.txt", {"    0", "    1"}},
      {"data_log-002.txt", {"    1", "    2"}},
      {"data_log.txt", {"    2"}},
  };
  for (const auto& k : kept) {
    const std::string log = folder.read(k.name);
    EXPECT_EQ(log.substr(0, kFirstLine.size() + std::strlen(kLineEnd) + kHeader.size()),
              kFirstLine + kLineEnd + kHeader)
        << k.name << ":\n"
        << log;
    const std::string last = kLastLine + kLineEnd;
    EXPECT_EQ(log.size() > last.size() ? log.substr(log.size() - last.size()) : log, last)
        << k.name << " ends its recording:\n"
        << log;
    EXPECT_EQ(rows_of(log), k.indexes) << k.name << ":\n" << log;
  }
  EXPECT_EQ(folder.read("data_log-003.txt"), "(missing)");
  for (const std::string& notice : corvane.take_notices()) ADD_FAILURE() << notice;
}

// The ways the system refuses to let a recording start, each around the part of a flight it
// refuses: the recorder cannot create its log, or can create it and write nothing into it.
struct Refusal {
  const char* what;
  void (*around)(const ScratchFolder& folder, const std::function<void()>& refused);
  const char* left_behind;  // what the folder holds under the log's name afterwards, or null
};
const Refusal kRefusals[] = {
    {"the log's name taken by a folder",
     [](const ScratchFolder& folder, const std::function<void()>& refused) {
       std::filesystem::create_directory(folder.path() / kLog);
       refused();
       std::filesystem::remove(folder.path() / kLog);
     },
     nullptr},
#if !defined(_WIN32)
    {"a folder without write permission",
     [](const ScratchFolder& folder, const std::function<void()>& refused) {
       ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
       // Permissions do not stop root, so root runs the refused part as nobody; the saved user
       // id lets it become root again.
       const bool as_nobody = geteuid() == 0;
       if (as_nobody) {
         ASSERT_EQ(seteuid(65534), 0) << std::strerror(errno);
       }
       refused();
       if (as_nobody) {
         EXPECT_EQ(seteuid(0), 0) << std::strerror(errno);
       }
       EXPECT_EQ(chmod(folder.path().c_str(), 0755), 0);
     },
     "(missing)"},
    {"a folder where no file can be created",
     [](const ScratchFolder& folder, const std::function<void()>& refused) {
       // /proc takes no new files whoever asks, root included.
       ASSERT_EQ(chdir("/proc"), 0);
       refused();
       EXPECT_EQ(chdir(folder.path().c_str()), 0);
     },
     "(missing)"},
    // The log is made under a name of its own and moved into place once its first lines are
    // written: a start that cannot write them leaves no log at all.
    {"a file system that refuses every write",
     [](const ScratchFolder&, const std::function<void()>& refused) { with_room_for(0, refused); },
     "(missing)"},
#endif
};

// A recording that cannot start shows only in the icons, which stay red, and the row counter,
// which drops to 0 and counts on; no file stays open. Once the system lets it, the next click
// starts a recording, whose index goes on from the samples counted since.
TEST(CorvaneDataLog, RecordingThatCannotStart) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    ScratchFolder folder;
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    fly(corvane, 0, 27);
    EXPECT_EQ(corvane.text(us, kRowCounter), "    3");
#if !defined(_WIN32)
    const int descriptors = open_descriptors();
#endif
    refusal.around(folder, [&] {
      EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
      fly(corvane, 28, 28);
      EXPECT_EQ(corvane.text(us, kRowCounter), "    0");
      EXPECT_EQ(corvane.play_icon(us), 0x2001u);
      EXPECT_EQ(corvane.pause_icon(us), 0x2101u);
      fly(corvane, 29, 36);
      EXPECT_EQ(corvane.text(us, kRowCounter), "    1");
    });
#if !defined(_WIN32)
    EXPECT_EQ(open_descriptors(), descriptors) << "no stream left open";
#endif
    if (refusal.left_behind) {
      EXPECT_EQ(folder.read(kLog), refusal.left_behind);
    }

    EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
    fly(corvane, 37, 45);
    EXPECT_EQ(corvane.play_icon(us), 0x2000u);
    EXPECT_EQ(corvane.pause_icon(us), 0x2100u);
    EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
    corvane.update();
    EXPECT_EQ(corvane.play_icon(us), 0x2001u);
    EXPECT_EQ(corvane.pause_icon(us), 0x2101u);
    const std::string log = folder.read(kLog);
    const std::string start = kFirstLine + kLineEnd + kHeader + kLineEnd + "    1\t";
    EXPECT_EQ(log.compare(0, start.size(), start), 0) << log;
  }
}

// Unloading the module while it records ends the recording as a second click would: the file is
// complete, and no stream outlives the module.
TEST(CorvaneDataLog, UnloadWhileRecordingLeavesACompleteFile) {
  ScratchFolder folder;
  {
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
    fly(corvane, 0, 18);
    corvane.unload();
    const std::string log = folder.read(kLog);
    const std::string zero_row =
        "\t  0.0\t  0.0\t0.000\t    0\t 0.00\t 0.00\t 0.00\t    0\t 0.00\t";
    EXPECT_EQ(log, lines({kFirstLine, kHeader,
                          "    0" + zero_row +
                              "   -8\t    0\t    0\t  0.00\t"
                              "  0.00\t    0\t    0",
                          "    1" + zero_row + "  -10\t    0\t    0\t  0.00\t  0.00\t    0\t    0",
                          kLastLine}));
  }
  // The same when the host itself goes away with the module loaded.
  {
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
    fly(corvane, 0, 9);
  }
  const std::string log = folder.read(kLog);
  const std::string end = kLastLine + kLineEnd;
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

// Every row is in the file as soon as its sample is taken, whole and with the platform's line
// end: nothing waits in a buffer for the recording to end.
TEST(CorvaneDataLog, EachRowIsInTheFileAsItsSampleIsTaken) {
  ScratchFolder folder;
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  steady_flight(corvane);
  fly(corvane, 0, 0);
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  EXPECT_EQ(folder.read(kLog), lines({kFirstLine, kHeader})) << "the head, before any row";
  std::string expected = lines({kFirstLine, kHeader});
  for (int sample = 1; sample <= 4; ++sample) {
    fly(corvane, 9 * sample - 8, 9 * sample);
    const std::string log = folder.read(kLog);
    ASSERT_EQ(log.compare(0, expected.size(), expected), 0) << "sample " << sample << ":\n" << log;
    const std::string row = log.substr(expected.size());
    char index[8];
    std::snprintf(index, sizeof index, "%5d\t", sample - 1);
    EXPECT_EQ(row.substr(0, 6), index) << "sample " << sample;
    ASSERT_GT(row.size(), std::strlen(kLineEnd));
    EXPECT_EQ(row.substr(row.size() - std::strlen(kLineEnd)), kLineEnd) << "sample " << sample;
    EXPECT_EQ(row.find('\n'), row.size() - 1) << "one whole row, sample " << sample;
    expected = log;
  }
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  EXPECT_EQ(folder.read(kLog), expected + lines({kLastLine}));
}

}  // namespace
