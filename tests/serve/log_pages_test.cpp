// The data log served a page at a time from a byte offset: pages that follow each other leave
// no row out and repeat none, a row the recorder is still writing waits for the next page, and
// the count of rows follows the log as it grows or is begun anew. And the host thread's watch of
// the log file, which tells the page of a new log even while the host is paused.

#include "host/serve/log_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/serve/host_thread.h"
#include "host/serve/json.h"
#include "recorder/log_format.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"

namespace {

using gaugehost::serve::LogPage;
using gaugehost::serve::LogPages;

// The log of the test running: a file of its own, since ctest runs the tests side by side.
std::string g_path;

std::string row(int index, const char* end = "\n") {
  char line[160];
  std::snprintf(line, sizeof line,
                "%5d\t  9.2\t  6.2\t0.012\t   21\t 4.52\t 4.49\t-29.99\t    0\t 1.00\t    0\t"
                "    5\t   41\t  0.00\t  0.00\t    0\t   37%s",
                index, end);
  return line;
}

std::string head(const char* end = "\n") {
  return std::string(data_log::kFirstLine) + end + data_log::kHeaderLine.data() + end;
}

void write(const std::string& text) {
  std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The index column of every row of a page.
std::vector<int> indexes(const LogPage& page) {
  std::vector<int> out;
  for (const auto& r : page.data.rows) out.push_back(static_cast<int>(r[0]));
  return out;
}

LogPage page(LogPages& pages, std::uint64_t generation, std::uint64_t from,
             std::optional<std::uint64_t> at, std::size_t rows = 3) {
  return pages.read(g_path, generation, from, at, rows);
}

// Each test writes its log afresh and leaves nothing behind.
class LogPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_path = std::string("log_pages_") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  }
  void TearDown() override { std::remove(g_path.c_str()); }
};

TEST_F(LogPagesTest, PagesFollowEachOtherByOffsetInEitherLineEnd) {
  for (const char* end : {"\n", "\r\n"}) {
    std::string text = head(end);
    for (int i = 1; i <= 7; ++i) text += row(i, end);
    text += std::string(data_log::kLastLine) + end;
    write(text);
    LogPages pages;
    std::vector<int> seen;
    std::optional<std::uint64_t> at;
    std::uint64_t from = 0;
    LogPage p;
    for (int n = 0; n < 4 && (n == 0 || !p.data.rows.empty()); ++n) {
      p = page(pages, 1, from, at);
      EXPECT_EQ(p.first_row, from);
      for (int i : indexes(p)) seen.push_back(i);
      from += p.data.rows.size();
      at = p.next;
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7})) << "line end " << end[0];
    EXPECT_TRUE(p.data.ended);
    EXPECT_EQ(p.total, 7u);
    EXPECT_EQ(p.next, text.size());
    // By row number alone, the same rows; from past the last row, none, and the count stays
    // the log's.
    EXPECT_EQ(indexes(page(pages, 1, 4, std::nullopt)), (std::vector<int>{5, 6, 7}));
    const LogPage past = page(pages, 1, 999999, std::nullopt);
    EXPECT_TRUE(past.data.rows.empty());
    EXPECT_EQ(past.total, 7u) << "line end " << end[0];
    EXPECT_EQ(past.first_row, 7u) << "the page starts where the rows end";
  }
}

TEST_F(LogPagesTest, ARowBeingWrittenWaitsAndTheCountGrowsWithTheLog) {
  const std::string whole = head() + row(1) + row(2);
  const std::string cut = row(3).substr(0, 20);
  write(whole + cut);
  LogPages pages;
  LogPage p = page(pages, 1, 0, std::nullopt, 10);
  EXPECT_EQ(indexes(p), (std::vector<int>{1, 2}));
  EXPECT_EQ(p.next, whole.size()) << "the page ends before the row cut short";
  EXPECT_EQ(p.total, 2u);
  EXPECT_FALSE(p.data.ended);

  write(whole + row(3) + row(4));
  p = page(pages, 1, 2, p.next, 10);
  EXPECT_EQ(indexes(p), (std::vector<int>{3, 4}));
  EXPECT_EQ(p.total, 4u);

  // Begun anew (a new generation), shorter: counted again from its start.
  write(head() + row(9));
  p = page(pages, 2, 0, std::nullopt, 10);
  EXPECT_EQ(indexes(p), (std::vector<int>{9}));
  EXPECT_EQ(p.total, 1u);
}

// An offset from a page of a log since begun anew no longer begins a row: the rows are found by
// their number instead, so that a page following the log never sees a refusal for it.
TEST_F(LogPagesTest, AnOffsetThatDoesNotBeginARowReadsFromTheRowNumber) {
  const std::string text = head() + row(1) + row(2);
  write(text);
  LogPages pages;
  const std::uint64_t first_row = head().size();
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{5}, first_row - 1, first_row + 1,
                           std::uint64_t{text.size() + 1}, std::uint64_t{1} << 40}) {
    EXPECT_EQ(indexes(page(pages, 1, 1, at)), (std::vector<int>{2})) << "at " << at;
  }
  EXPECT_EQ(indexes(page(pages, 1, 0, first_row)), (std::vector<int>{1, 2}));
  EXPECT_TRUE(page(pages, 1, 2, text.size()).data.rows.empty()) << "the end is a row's start";
}

TEST_F(LogPagesTest, NoLogAndALogNotYetBegun) {
  std::remove(g_path.c_str());
  LogPages pages;
  EXPECT_FALSE(page(pages, 1, 0, std::nullopt).exists);
  write(std::string(data_log::kFirstLine) + "\n");
  const LogPage p = page(pages, 1, 0, std::nullopt);
  EXPECT_TRUE(p.exists);
  EXPECT_TRUE(p.data.rows.empty());
  EXPECT_EQ(p.total, 0u);
}

// A row whose airspeed and altitude change from row to row.
std::string moving_row(int index, double tas, int alt) {
  char line[200];
  std::snprintf(line, sizeof line,
                "%5d\t%5.1f\t  6.2\t0.012\t%5d\t 4.52\t 4.49\t-29.99\t    0\t 1.00\t    0\t"
                "    5\t   41\t  0.00\t  0.00\t    0\t   37\n",
                index, tas, alt);
  return line;
}

double tas_of(int r) { return r == 54321 ? 999.9 : 100 + static_cast<int>(r * 7 % 200) / 10.0; }
int alt_of(int r) { return r == 77777 ? -5000 : 1000 + r % 1000; }

TEST_F(LogPagesTest, TheOverviewKeepsEachBucketsFirstLowestHighestAndLastInOnePass) {
  constexpr int kRows = 100000;  // more bytes than one request reads
  std::string text = head();
  for (int r = 0; r < kRows; ++r) text += moving_row(r, tas_of(r), alt_of(r));
  ASSERT_GT(text.size(), LogPages::kPassBytes);
  write(text);
  LogPages pages;
  gaugehost::serve::LogOverview o;
  int requests = 0;
  std::uint64_t counted = head().size();
  do {
    o = pages.overview(g_path, 1, 0, 0);
    EXPECT_LE(o.count.counted - counted, LogPages::kPassBytes) << "request " << requests;
    counted = o.count.counted;
    ASSERT_LT(++requests, 10);
  } while (o.count.reading);
  EXPECT_GT(requests, 1);
  EXPECT_EQ(o.count.rows, static_cast<std::uint64_t>(kRows));
  EXPECT_EQ(o.count.counted, text.size());
  ASSERT_GE(o.buckets.size(), LogPages::kFewestBuckets);
  ASSERT_LE(o.buckets.size(), 2 * LogPages::kFewestBuckets);

  // Each bucket against its rows, column by column.
  struct Column {
    std::size_t index;
    std::function<double(int)> value;
  };
  const Column columns[] = {{1, tas_of}, {4, [](int r) { return double(alt_of(r)); }}};
  std::uint64_t next_row = 0;
  for (const auto& b : o.buckets) {
    ASSERT_EQ(b.first_row, next_row);
    ASSERT_TRUE(b.rows == o.bucket_rows || &b == &o.buckets.back()) << "at row " << b.first_row;
    next_row += b.rows;
    const int first = static_cast<int>(b.first_row);
    const int last = first + static_cast<int>(b.rows) - 1;
    EXPECT_EQ(b.first_index, first);
    EXPECT_EQ(b.last_index, last);
    for (const Column& c : columns) {
      int low = first;
      int high = first;
      for (int r = first; r <= last; ++r) {
        if (c.value(r) < c.value(low)) low = r;
        if (c.value(r) > c.value(high)) high = r;
      }
      const auto& got = b.columns[c.index];
      SCOPED_TRACE("column " + std::to_string(c.index) + " rows " + std::to_string(first));
      EXPECT_DOUBLE_EQ(got.first, c.value(first));
      EXPECT_DOUBLE_EQ(got.low, c.value(low));
      EXPECT_DOUBLE_EQ(got.high, c.value(high));
      EXPECT_DOUBLE_EQ(got.last, c.value(last));
      if (low != high) {
        EXPECT_EQ(got.low_first, low < high);
      }
    }
  }
  EXPECT_EQ(next_row, static_cast<std::uint64_t>(kRows));

  // A caller that holds the buckets gets the last of them and any after; one with buckets of
  // another size, all.
  const std::size_t held = o.buckets.size() - 1;
  EXPECT_EQ(pages.overview(g_path, 1, o.bucket_rows, held).buckets.size(), 1u);
  EXPECT_EQ(pages.overview(g_path, 1, o.bucket_rows * 2, held).from, 0u);

  // A page by row number, anywhere in the log, from the nearest row whose place is kept.
  for (std::uint64_t from : {0, 1023, 1024, 54321, kRows - 1}) {
    const LogPage p = page(pages, 1, from, std::nullopt, 2);
    EXPECT_EQ(p.first_row, from);
    ASSERT_FALSE(p.data.rows.empty()) << "from " << from;
    EXPECT_EQ(p.data.rows[0][0], static_cast<double>(from));
  }
}

TEST_F(LogPagesTest, ALogThatGrowsIsOverviewedAsTheSameLogWrittenWhole) {
  constexpr int kRows = 9000;
  std::string text = head();
  std::vector<gaugehost::serve::OverviewBucket> grown;
  LogPages pages;
  // Written some rows at a time, the next row begun, and looked at after each: the pass takes
  // up where it left off, before the row being written, as the buckets merge.
  for (int r = 0; r < kRows; ++r) {
    text += moving_row(r, tas_of(r * 13), alt_of(r * 11));
    if (r % 777 == 0 || r == kRows - 1) {
      write(text + moving_row(r + 1, 0, 0).substr(0, 12));
      grown = pages.overview(g_path, 1, 0, 0).buckets;
    }
  }
  write(text);
  LogPages whole;
  const auto at_once = whole.overview(g_path, 1, 0, 0).buckets;
  ASSERT_EQ(grown.size(), at_once.size());
  for (std::size_t i = 0; i < grown.size(); ++i) {
    for (std::size_t c = 0; c < data_log::kColumnCount; ++c) {
      const auto& a = grown[i].columns[c];
      const auto& b = at_once[i].columns[c];
      EXPECT_EQ(std::tie(a.first, a.low, a.high, a.last, a.values),
                std::tie(b.first, b.low, b.high, b.last, b.values))
          << "bucket " << i << " column " << c;
      if (a.low != a.high) {
        EXPECT_EQ(a.low_first, b.low_first) << "bucket " << i << " column " << c;
      }
    }
  }
}

TEST_F(LogPagesTest, ALineThatIsNotARowStopsThePassAndSaysWhere) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t rows;
    const char* problem;  // how the problem begins; "" for none
  };
  const Case cases[] = {
      {"a blank last line", head() + row(1) + "\n", 1, ""},
      {"a blank line before a row", head() + row(1) + "\n" + row(2), 1,
       "data_log.txt:4: expected a row, not an empty line"},
      {"a row of too few fields", head() + row(1) + "1\t2\n", 1,
       "data_log.txt:4: expected a row of 17"},
      {"a row after the last line", head() + row(1) + data_log::kLastLine + "\n" + row(2), 1,
       "data_log.txt:5: expected the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.text);
    LogPages pages;
    const auto count = pages.overview(g_path, 1, 0, 0).count;
    EXPECT_EQ(count.rows, c.rows);
    EXPECT_EQ(count.problem.rfind(c.problem, 0), 0u) << count.problem;
    EXPECT_EQ(count.problem.empty(), std::string(c.problem).empty()) << count.problem;
  }
}

// ---- The host thread's watch of the log file ----

// What the state says of the log.
struct LogSeen {
  bool exists = false;
  std::uint64_t size = 0;
  std::uint64_t generation = 0;
};

LogSeen log_seen(const gaugehost::serve::HostThread& engine) {
  const auto state = gaugehost::serve::Json::parse(engine.latest()->json)["log"];
  return {state["exists"].get<bool>(), state["size"].get<std::uint64_t>(),
          state["generation"].get<std::uint64_t>()};
}

TEST(LogWatch, APausedHostTellsOfALogThatGrewWentOrWasBegunAnew) {
  ScratchDir dir("log-watch");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    using gaugehost::serve::HostThread;
    HostThread engine(std::make_unique<gaugehost::serve::Session>(module_path("")), false);
    engine.start();
    const std::string log = gaugehost::serve::log_file_name();
    std::string text = head();
    for (int i = 0; i < 40; ++i) text += row(i);
    struct Case {
      const char* what;
      std::string text;  // the log's text; empty: no log
      bool new_log;      // whether the watch is to count it a new log
    };
    const Case cases[] = {
        {"a log begun", text, true},
        {"grown by a row", text + row(40), false},
        {"begun anew, smaller than before", head() + row(0), true},
        {"grown again", head() + row(0) + row(1), false},
        {"removed", "", false},
        {"begun after it was removed", head(), true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const LogSeen before = log_seen(engine);
      if (c.text.empty()) {
        std::filesystem::remove(log);
      } else {
        std::ofstream(log, std::ios::binary | std::ios::trunc) << c.text;
      }
      // Nothing else happens while the host is paused: only the watch can tell.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      LogSeen seen = log_seen(engine);
      while ((seen.exists != !c.text.empty() || seen.size != c.text.size()) &&
             std::chrono::steady_clock::now() < until) {
        engine.wait_newer(engine.latest()->sequence, std::chrono::milliseconds(200));
        seen = log_seen(engine);
      }
      EXPECT_EQ(seen.exists, !c.text.empty());
      EXPECT_EQ(seen.size, c.text.size());
      EXPECT_EQ(seen.generation, before.generation + (c.new_log ? 1 : 0));
    }
    engine.stop();
  }
  std::filesystem::current_path(previous);
}

}  // namespace
