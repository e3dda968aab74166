// Values watched over time: the series a page may name, readout texts read as numbers, and the
// points kept, a bounded number per series, handed out after the last one a page has.

#include "host/serve/watched_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using gaugehost::serve::parse_series_key;
using gaugehost::serve::readout_number;
using gaugehost::serve::SeriesKey;
using gaugehost::serve::WatchedValues;

// Checks the three parts that watching a value over time rests on: a key is parsed into a series,
// a readout's text is turned into a number, and a bounded store keeps the points. The first two
// tests run tables of cases and name the failing row. The last drives one store through a fixed
// order of add, record, read and remove, so its later checks depend on which series are still
// held. In a text key the last colon sets off the element, so "text:odd:name!g:3" gives gauge
// "odd:name!g" and element 3.
TEST(WatchedValues, SeriesByTheirKeys) {
  using K = SeriesKey::Kind;
  const struct {
    const char* key;
    bool ok;
    K kind;
    std::uint32_t index;
    const char* gauge;
    int element;
  } cases[] = {
      {"tick", true, K::kTick, 0, "", -1},
      {"var:80", true, K::kVariable, 80, "", -1},
      {"var:BANK", true, K::kVariable, 80, "", -1},
      {"word:175", true, K::kWord, 175, "", -1},
      {"text:corvane!us:12", true, K::kReadout, 0, "corvane!us", 12},
      {"text:odd:name!g:3", true, K::kReadout, 0, "odd:name!g", 3},
      {"var:BANKS", false, K::kTick, 0, "", -1},
      {"var:0", false, K::kTick, 0, "", -1},
      {"word:256", false, K::kTick, 0, "", -1},
      {"text:corvane!us", false, K::kTick, 0, "", -1},
      {"text::4", false, K::kTick, 0, "", -1},
      {"text:corvane!us:-1", false, K::kTick, 0, "", -1},
      {"ticks", false, K::kTick, 0, "", -1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::optional<SeriesKey> k = parse_series_key(cases[i].key);
    ASSERT_EQ(k.has_value(), cases[i].ok) << "row " << i << ": " << cases[i].key;
    // A refused key has no series to compare, so the other columns of its row are only fillers.
    if (!k) continue;
    EXPECT_EQ(k->kind, cases[i].kind) << "row " << i;
    EXPECT_EQ(k->target.index, cases[i].index) << "row " << i;
    EXPECT_EQ(k->gauge, cases[i].gauge) << "row " << i;
    EXPECT_EQ(k->element, cases[i].element) << "row " << i;
  }
}

// Leading spaces, a sign and a trailing unit are accepted, but a second number, a decimal comma or
// a clock time makes the whole text no number.
TEST(WatchedValues, ReadoutTextsAsNumbersWhereTheyAreOne) {
  const struct {
    const char* text;
    double number;  // NaN: none
  } cases[] = {
      {"  45.0", 45},     {"-0.5", -0.5}, {"  -12F", -12},   {"98%", 98},   {"15\xC2\xB0", 15},
      {" 1013 mb", 1013}, {"+3", 3},      {"12:04:33", NAN}, {"****", NAN}, {"***F", NAN},
      {"", NAN},          {"  ", NAN},    {"1,5", NAN},      {"inf", NAN},  {"0.25 0.5", NAN},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const double n = readout_number(cases[i].text);
    // NaN compares unequal even to itself, so rows without a number need their own check.
    if (std::isnan(cases[i].number)) {
      EXPECT_TRUE(std::isnan(n)) << "row " << i << ": " << cases[i].text << " gave " << n;
    } else {
      EXPECT_EQ(n, cases[i].number) << "row " << i << ": " << cases[i].text;
    }
  }
}

TEST(WatchedValues, PointsKeptBoundedAndHandedOnAfterTheLastOneHad) {
  WatchedValues w;
  std::string error;
  const std::optional<int> bank = w.add("var:BANK", error);
  ASSERT_TRUE(bank) << error;
  const std::optional<int> tick = w.add("tick", error);
  ASSERT_TRUE(tick) << error;
  EXPECT_FALSE(w.add("var:NOPE", error));
  // A hundred more than a series holds, so updates 1 to 100 are dropped and 101 is the oldest
  // left.
  const std::size_t updates = WatchedValues::kMostPoints + 100;
  for (std::uint64_t u = 1; u <= updates; ++u) {
    w.record(u, static_cast<double>(u) + 1000, [u](const SeriesKey& k) {
      return WatchedValues::Value{k.kind == SeriesKey::Kind::kTick ? -1.0 : static_cast<double>(u),
                                  NAN};
    });
  }
  const auto all = w.since(*bank, 0);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), WatchedValues::kMostPoints);
  EXPECT_EQ(all->front().update, 101u) << "the oldest went first";
  // The given update is itself excluded: the last three are updates - 2, updates - 1 and updates.
  const auto newer = w.since(*bank, updates - 3);
  ASSERT_TRUE(newer);
  ASSERT_EQ(newer->size(), 3u);
  EXPECT_EQ(newer->front().value, static_cast<double>(updates - 2));
  EXPECT_EQ(newer->back().tick, static_cast<double>(updates) + 1000);
  // A known series with nothing newer gives an empty list, whereas a removed one gives no list at
  // all.
  EXPECT_TRUE(w.since(*tick, updates)->empty());
  EXPECT_TRUE(w.remove(*bank));
  EXPECT_FALSE(w.since(*bank, 0));
  // Counts from 1 because the first tick series still holds a place; the removed and the refused
  // series hold none. Repeated keys each take a place of their own.
  for (std::size_t i = 1; i < WatchedValues::kMostSeries; ++i) ASSERT_TRUE(w.add("tick", error));
  EXPECT_FALSE(w.add("tick", error));
  EXPECT_EQ(error, "at most 16 values are watched at once");
}

}  // namespace
