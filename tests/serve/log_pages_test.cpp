// The data log served a page at a time from a byte offset: pages that follow each other leave
// no row out and repeat none, a row the recorder is still writing waits for the next page, and
// the count of rows follows the log as it grows or is begun anew.

#include "host/serve/log_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "recorder/log_format.h"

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
  std::string error;
  const auto p = pages.read(g_path, generation, from, at, rows, error);
  EXPECT_TRUE(p.has_value()) << error;
  return p.value_or(LogPage());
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
    // By row number alone, the same rows.
    EXPECT_EQ(indexes(page(pages, 1, 4, std::nullopt)), (std::vector<int>{5, 6, 7}));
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

TEST_F(LogPagesTest, AnOffsetThatDoesNotBeginARowIsRefused) {
  const std::string text = head() + row(1) + row(2);
  write(text);
  LogPages pages;
  const std::uint64_t first_row = head().size();
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{5}, first_row - 1, first_row + 1,
                           std::uint64_t{text.size() + 1}, std::uint64_t{1} << 40}) {
    std::string error;
    EXPECT_FALSE(pages.read(g_path, 1, 0, at, 3, error).has_value()) << "at " << at;
    EXPECT_NE(error, "") << "at " << at;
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

}  // namespace
