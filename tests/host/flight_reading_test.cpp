// Reading a flight quickly without reading it differently: numbers read as the general reader
// reads them, bit for bit, in both builds; cells split with the blanks around them dropped, or
// found by where they start; rows of plain decimals told from all others, which is all the check
// of a row read past needs; and rows read past without being made, with the rows after them and
// the faults found as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/base/files.h"
#include "host/flights/flight_source.h"
#include "host/scripts/script.h"

namespace {

uint64_t bits_of(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What parse_number takes a text for, by the general reader alone: an optional '+' (not before a
// '-'), then whatever std::from_chars reads whole.
bool general_reading(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  if (begin != text.data() && begin != end && *begin == '-') return false;
  const auto result = std::from_chars(begin, end, value, std::chars_format::general);
  return begin != end && result.ec == std::errc() && result.ptr == end;
}

void expect_read_as_the_general_reader_reads(const std::string& text) {
  double expected = 0;
  double read = 0;
  std::string problem;
  const bool general = general_reading(text, expected);
  ASSERT_EQ(gaugehost::parse_number(text, read, problem), general) << text << ": " << problem;
  if (general) {
    EXPECT_EQ(bits_of(read), bits_of(expected)) << text;
  } else {
    EXPECT_NE(problem, "") << text;
  }
  // The check of a number it does not need yet says the same.
  EXPECT_EQ(gaugehost::is_finite_number(text), general && std::isfinite(expected)) << text;
}

TEST(ReadingNumbers, EveryTextReadsAsTheGeneralReaderReadsIt) {
  const char* const texts[] = {
      // Quotients that an x87 unit at 64-bit precision rounds twice, to the wrong double.
      "0.0382195", "11.367929803", "2.2674113615", "0.7657720768255874", "167.4059973399754",
      "8707824537.914958", "0.0000001730452523777768", "0.000000000010361084",
      // The edges of plain decimals read by one division: 2^53 as digits and one more, 19 and
      // 20 digits, 19 decimals and more.
      "9007199254740992", "9007199254740993", "900719925474099.2", "900719925474099.3",
      "1234567890123456789", "12345678901234567890", "0.1234567890123456789",
      "0.0000000000000000001", "0.0000000000000000000001", "0.00000000000000000000001",
      "1.0000000000000000000000",
      // Signs, zeros, and what only the general reader takes.
      "-0", "-0.000", "+0.5", "+-5", "0", "00012.50", "-2147483648", "4294967296.5", "1e5",
      "-2.5E-3", "1.", ".5", "-.5", "inf", "-inf", "1e309", "4.9e-324",
      // Refused by both.
      "", "-", "+", ".", "1..2", "1.2.3", "--1", "1-", "0x10", " 1", "1 ", "1,5", "++1"};
  for (const char* text : texts) expect_read_as_the_general_reader_reads(text);
  // A NUL inside is refused, though the general reader of the 32-bit build would stop at it.
  double value = 0;
  std::string problem;
  EXPECT_FALSE(gaugehost::parse_number(std::string_view("1\0"
                                                        "5",
                                                        3),
                                       value, problem));
}

// A number beyond a double's range is refused, and comes with the value it is nearest to: an
// infinity for one too big, a zero for one too close to 0, so that a caller tells them apart.
TEST(ReadingNumbers, BeyondADoubleIsAnInfinityOrAZero) {
  const struct {
    const char* text;
    double nearest;
  } cases[] = {
      {"1e309", HUGE_VAL},
      {"-1e309", -HUGE_VAL},
      {"1000e306", HUGE_VAL},
      {"1e+400", HUGE_VAL},
      {"0.0001e313", HUGE_VAL},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"123456e-330", 0.0},
      {"0.00001e-320", 0.0},
      {"1e-99999999999999999999", 0.0},
      {"1e99999999999999999999", HUGE_VAL},
  };
  for (const auto& c : cases) {
    double value = 42;
    std::string problem;
    EXPECT_FALSE(gaugehost::parse_number(c.text, value, problem)) << c.text;
    EXPECT_NE(problem.find("out of range"), std::string::npos) << c.text << ": " << problem;
    EXPECT_EQ(bits_of(value), bits_of(c.nearest)) << c.text << ": " << value;
  }
}

// Random decimals around the texts one division reads: up to 21 digits, the point anywhere,
// either sign.
TEST(ReadingNumbers, RandomDecimalsReadAsTheGeneralReaderReadsThem) {
  std::mt19937_64 random(20);
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 21);
    const int point = static_cast<int>(random() % (digits + 1));  // digits before the point
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    expect_read_as_the_general_reader_reads(text);
    if (HasFailure()) return;
  }
}

// The cells CellStarts finds in a line, as many as split_cells gives, checked against the count
// split_cells gives.
std::vector<std::string> cells_found(std::string_view line, std::size_t most) {
  gaugehost::CellStarts starts;
  std::vector<std::string_view> split;
  const std::size_t count = gaugehost::split_cells(line, split, most);
  EXPECT_EQ(starts.find(line, most), count) << line << " " << most;
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < std::min(most, count); ++i) cells.emplace_back(starts.cell(i));
  return cells;
}

TEST(SplittingCells, CellsLoseTheBlanksAroundThem) {
  const std::size_t all = static_cast<std::size_t>(-1);
  const struct {
    const char* line;
    std::size_t most;
    std::vector<std::string> cells;
    std::size_t count;
  } cases[] = {
      {"", all, {""}, 1},
      {",", all, {"", ""}, 2},
      {"a", all, {"a"}, 1},
      {" a , b ,,\t c\r", all, {"a", "b", "", "c"}, 4},
      {" \t ,x y,  ", all, {"", "x y", ""}, 3},
      {"1,-2.5,,w175", all, {"1", "-2.5", "", "w175"}, 4},
      // The first cells only, and the count of all.
      {"1,-2.5,,w175", 2, {"1", "-2.5"}, 4},
      {"1,-2.5,,w175", 3, {"1", "-2.5", ""}, 4},
      {"1,-2.5,,w175", 4, {"1", "-2.5", "", "w175"}, 4},
      {"1,-2.5,,w175", 0, {}, 4},
      {"a", 2, {"a"}, 1},
      // Across the 16-byte blocks a line is searched in, commas at their edges.
      {"0123456789abcde,0123456789abcdef,x", all, {"0123456789abcde", "0123456789abcdef", "x"}, 3},
      {"0123456789abcdef,,0123456789abcde ,", 2, {"0123456789abcdef", ""}, 4},
      {",,,,,,,,,,,,,,,,,", 16, std::vector<std::string>(16, ""), 18},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> cells = {"left over"};
    EXPECT_EQ(gaugehost::split_cells(c.line, cells, c.most), c.count) << c.line << " " << c.most;
    EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.end()), c.cells)
        << c.line << " " << c.most;
    EXPECT_EQ(cells_found(c.line, c.most), c.cells) << c.line << " " << c.most;
  }
}

// Lines of random cells, short and long (across the 64-byte words the commas are found in), against
// a byte-by-byte split: the same cells, the same count, for each number of cells asked for.
TEST(SplittingCells, RandomLinesSplitAsByteByByte) {
  std::mt19937 random(20250101);
  const char alphabet[] = {',', ',', ',', ' ', '\t', '\r', '-', '.', '0', '7', 'x'};
  for (int i = 0; i < 20000; ++i) {
    std::string line(random() % (i % 2 ? 70 : 300), ' ');
    for (char& c : line) c = alphabet[random() % sizeof alphabet];
    std::vector<std::string> expected(1);
    for (const char c : line) {
      if (c == ',') {
        expected.emplace_back();
      } else {
        expected.back() += c;
      }
    }
    for (std::string& cell : expected) {
      cell.erase(0, cell.find_first_not_of(" \t\r"));
      cell.erase(cell.find_last_not_of(" \t\r") + 1);
    }
    const std::size_t most = random() % (expected.size() + 2);
    std::vector<std::string_view> cells;
    ASSERT_EQ(gaugehost::split_cells(line, cells, most), expected.size()) << line;
    expected.resize(std::min(most, expected.size()));
    ASSERT_EQ(std::vector<std::string>(cells.begin(), cells.end()), expected)
        << line << " " << most;
    ASSERT_EQ(cells_found(line, most), expected) << line << " " << most;
  }
}

// Whether every cell of a line is a plain decimal shorter than 256 bytes, byte by byte.
bool plain_cells_byte_by_byte(const std::string& line, std::size_t& count) {
  std::vector<std::string> cells(1);
  for (const char c : line) {
    if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  count = cells.size();
  for (const std::string& cell : cells) {
    std::size_t i = cell.size() > 0 && cell[0] == '-' ? 1 : 0;
    const std::size_t whole = i;
    while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
    if (i == whole || cell.size() > 255) return false;
    if (i < cell.size() && cell[i] == '.') {
      const std::size_t fraction = ++i;
      while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
      if (i == fraction) return false;
    }
    if (i != cell.size()) return false;
  }
  return true;
}

void expect_plain_as_byte_by_byte(const std::string& line) {
  std::size_t expected_count = 0;
  std::size_t count = 0;
  const bool expected = plain_cells_byte_by_byte(line, expected_count);
  ASSERT_EQ(gaugehost::plain_decimal_cells(line, count), expected) << line;
  if (!expected) return;
  EXPECT_EQ(count, expected_count) << line;
  // A row taken for plain decimals needs no other check of its cells: each is a finite number.
  std::vector<std::string_view> cells;
  gaugehost::split_cells(line, cells);
  for (std::string_view cell : cells) {
    EXPECT_TRUE(gaugehost::is_finite_number(cell)) << line << ": " << cell;
  }
}

TEST(PlainDecimalRows, RowsOfPlainDecimalsAreToldFromAllOthers) {
  const std::string digits64(64, '7');
  const std::string longest = "-" + std::string(150, '1') + "." + std::string(103, '2');
  const char* const lines[] = {
      "16.7750,19,0,32,-157.9431859,-0.000,0.01201", "0", "-0", "1,2", "00012.50,-0.5",
      // Not plain decimals: blanks, signs, points, exponents, empty cells, other text.
      "", ",", "1,", ",1", "1,,2", " 1", "1 ", "1,\t2", "+1", "--1", "1-", "-", "-.5", ".5", "5.",
      "1.2.3", "1..2", "1.-2", "1.5-", "1e5", "1E5", "inf", "nan", "0x10", "1,2\r", "1;2"};
  for (const char* line : lines) expect_plain_as_byte_by_byte(line);
  // Across the words the bytes are classed in, a point's decimals running over one, cells up to
  // 255 bytes and one more.
  const std::string edges[] = {
      digits64 + "." + digits64 + "," + digits64,
      digits64 + "." + digits64 + "." + digits64,
      std::string(63, '1') + "." + std::string(1, '2'),
      std::string(63, '1') + ".," + std::string(1, '2'),
      std::string(62, '1') + ",-" + std::string(70, '2'),
      std::string(63, '1') + "-" + std::string(70, '2'),
      std::string(127, '1') + "." + std::string(64, '2') + ".5",
      longest,
      longest + "3",
      "1," + longest + ",2",
      "1," + longest + "3,2",
      std::string(255, '9'),
      std::string(256, '9'),
      std::string(300, '9') + ",1",
  };
  for (const std::string& line : edges) expect_plain_as_byte_by_byte(line);
}

// Random rows, mostly of plain decimals of every length and with the odd fault anywhere, against
// the byte-by-byte reading.
TEST(PlainDecimalRows, RandomRowsAreToldAsByteByByte) {
  std::mt19937 random(20250102);
  const char faults[] = {'.', '-', ',', ' ', 'e', 'x', '+', '\r'};
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    const int cells = 1 + static_cast<int>(random() % 90);
    for (int c = 0; c < cells; ++c) {
      if (c > 0) line += ',';
      if (random() % 3 == 0) line += '-';
      const int whole = 1 + static_cast<int>(random() % (random() % 40 == 0 ? 300 : 6));
      for (int d = 0; d < whole; ++d) line += static_cast<char>('0' + random() % 10);
      if (random() % 2 == 0) {
        line += '.';
        const int decimals = 1 + static_cast<int>(random() % 8);
        for (int d = 0; d < decimals; ++d) line += static_cast<char>('0' + random() % 10);
      }
    }
    if (random() % 2 == 0) line[random() % line.size()] = faults[random() % sizeof faults];
    expect_plain_as_byte_by_byte(line);
    if (HasFailure()) return;
  }
}

// Every row a flight gives, after reading past the first skipped ones; error is the fault that
// ended them.
std::vector<gaugehost::TrackRow> rows_after(gaugehost::FlightSource& flight, int skipped,
                                            long long& first_update, std::string& error) {
  std::vector<gaugehost::TrackRow> rows;
  first_update = -1;
  for (int i = 0; i < skipped && flight.skip(); ++i) {
  }
  gaugehost::TrackRow row;
  while (flight.next(row)) {
    if (rows.empty()) first_update = flight.update();
    rows.push_back(row);
  }
  error = flight.error();
  return rows;
}

const std::string kRecording =
    "/sim/time/elapsed-sec,/orientation/heading-magnetic-deg,/position/altitude-ft,"
    "/fdm/jsbsim/sounds/stall-horn-volume\n"
    "10.0,350,1000,0\n10.1,358,1010,0.6\n10.25,6,1020,0\n10.3,9,1030,0\n10.75,20,1040,0.1\n";
const std::string kTrack = "ALTITUDE,w175,HEADING\n1,2,3\n,5,\n7,,9\n10,11,12\n13,14,15\n";

// The flight of a text: as read from the text, or as kept in memory and replayed.
std::unique_ptr<gaugehost::FlightSource> flight_of(const std::string& text, bool kept,
                                                   std::string& error) {
  if (!kept) return gaugehost::open_flight_text("f.csv", text, error);
  auto track = std::make_shared<gaugehost::Track>();
  if (!gaugehost::parse_flight("f.csv", text, *track, error)) return nullptr;
  return gaugehost::replay_of(track);
}

TEST(ReadingPast, TheRowsAfterAreTheRowsReadOneByOne) {
  for (const std::string& text : {kRecording, kTrack}) {
    for (const bool kept : {false, true}) {
      std::string error;
      long long first = 0;
      const auto whole = flight_of(text, kept, error);
      ASSERT_NE(whole, nullptr) << error;
      const std::vector<gaugehost::TrackRow> all = rows_after(*whole, 0, first, error);
      ASSERT_GE(all.size(), 5u);
      for (const int skipped : {1, 2, 4, static_cast<int>(all.size()) - 1,
                                static_cast<int>(all.size()), static_cast<int>(all.size()) + 3}) {
        const auto flight = flight_of(text, kept, error);
        ASSERT_NE(flight, nullptr) << error;
        const std::vector<gaugehost::TrackRow> after = rows_after(*flight, skipped, first, error);
        EXPECT_EQ(error, "");
        const std::size_t from = std::min(all.size(), static_cast<std::size_t>(skipped));
        ASSERT_EQ(after.size(), all.size() - from) << text << skipped;
        for (std::size_t i = 0; i < after.size(); ++i) {
          EXPECT_EQ(after[i].cells, all[from + i].cells) << text << skipped << " row " << i;
        }
        if (!after.empty()) {
          EXPECT_EQ(first, skipped) << text << skipped;
        }
      }
    }
  }
}

// A recording of twenty columns, the last one fed, and three rows of plain decimals, each longer
// than the words their bytes are classed in.
const std::string kLongRows =
    "/sim/time/elapsed-sec,/a,/b,/c,/d,/e,/f,/g,/h,/i,/j,/k,/l,/m,/n,/o,/p,/q,/r,"
    "/position/altitude-ft\n"
    "1,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,1000.25\n"
    "2,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,1001.25\n"
    "3,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,1002.25\n";

TEST(ReadingPast, TheFaultsAreTheFaultsOfReadingEveryRow) {
  const std::string texts[] = {
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n3,x\n",
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n3,nan\n",
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n2,4\n",
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n3,4,5\n",
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n3,\n",
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n3,1e400\n",
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n3,4.5.6\n",
      "/sim/time/elapsed-sec,/position/altitude-ft\n1,2\n2,3\n3,--4\n",
      // Columns the feed does not read are counted, not read: the fault is the cell count.
      "/sim/time/elapsed-sec,/position/altitude-ft,/other\n1,2,x\n2,3,y\n3,4\n",
      "/sim/time/elapsed-sec,/position/altitude-ft,/other\n1,2,x\n2,3,y\n3,4,5,6\n",
      // Rows of many cells, read past by the check of plain decimals: the faults it leaves to
      // the cell-by-cell check, and those it finds itself.
      kLongRows +
          "5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,4.5.6\n",
      kLongRows + "5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,--4\n",
      kLongRows +
          "5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,1e400\n",
      kLongRows + "5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5\n",
      kLongRows + "5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,7,8\n",
      kLongRows + "2,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,7\n",
      "ALTITUDE,w175\n1,2\n3,4.5\n",
      "ALTITUDE,w175\n1,2\n3\n",
      "ALTITUDE,w175\n1,2\nx,4\n",
  };
  for (const std::string& text : texts) {
    std::string error;
    const auto read = gaugehost::open_flight_text("f.csv", text, error);
    const auto passed = gaugehost::open_flight_text("f.csv", text, error);
    ASSERT_TRUE(read != nullptr && passed != nullptr) << text << error;
    gaugehost::TrackRow row;
    while (read->next(row)) {
    }
    while (passed->skip()) {
    }
    EXPECT_NE(read->error(), "") << text;
    EXPECT_EQ(passed->error(), read->error()) << text;
    EXPECT_EQ(passed->update(), read->update()) << text;
  }
}

// The check keeps a flight up to a number of cells: its buffers never grow past that number, so
// that a flight let go at the limit has taken what the limit allows, not twice it.
TEST(KeptFlight, ItsBuffersNeverGrowPastTheLimit) {
  for (const std::size_t columns : {1u, 4u, 41u}) {
    const std::size_t most = 100000;
    gaugehost::Track track;
    track.columns.resize(columns);
    gaugehost::TrackRow row;
    row.cells.assign(columns, 1.0);
    std::size_t rows = 0;
    while (track.add_within(row, most)) {
      ++rows;
      ASSERT_LE(track.values.capacity(), most) << columns << " columns, row " << rows;
      ASSERT_LE(track.given.capacity(), most + 64) << columns << " columns, row " << rows;
    }
    EXPECT_EQ(rows, most / columns) << columns << " columns";
    EXPECT_EQ(track.rows(), rows) << "the row past the limit is not added";
  }
}

}  // namespace
