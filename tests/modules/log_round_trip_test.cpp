// From a recording to the chart's reader: what corvane really wrote into data_log.txt, read back
// by the preview host's log reader, holds what the panel's readouts showed, row by row.

#include "corvane_support.h"
#include "host/charts/chart.h"
#include "host/charts/log_reader.h"

namespace {

using namespace corvane_test;
using gaugehost::LogColumn;

TEST(LogRoundTrip, WhatTheRecorderWroteIsWhatTheReaderReads) {
  ScratchFolder folder;
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  corvane.set(61, 250);      // true airspeed, kt: 287.7 mph
  corvane.word(175, 25671);  // indicated: 231.0 mph
  corvane.set(73, 1000);     // 3280 ft
  corvane.set(351, 642);     // 1.02 g
  corvane.set(402, 66330);   // 120 hp
  corvane.update_at(0);
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  // Rolling right at 1 degree per tick (the host's bank falls): each sample, 9 ticks apart,
  // sees a roll rate of +18 degrees per second.
  for (int tick = 1; tick <= 45; ++tick) {
    corvane.set(80, -tick);
    corvane.set(65, 10.0 * tick);  // climbing faster each tick
    corvane.update_at(tick);
  }
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));

  gaugehost::LogReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(data_log::kFileName, error)) << error;
  std::vector<gaugehost::LogRow> rows;
  gaugehost::LogRow row;
  while (reader.next(row)) rows.push_back(row);
  ASSERT_EQ(reader.error(), "");
  EXPECT_TRUE(reader.ended());
  EXPECT_FALSE(reader.cut());
  ASSERT_EQ(rows.size(), 5u) << "samples at ticks 9, 18, 27, 36 and 45";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto at = [&](LogColumn c) { return rows[i][static_cast<std::size_t>(c)]; };
    EXPECT_EQ(at(LogColumn::kIndex), static_cast<double>(i)) << "row " << i;
    EXPECT_DOUBLE_EQ(at(LogColumn::kTas), 287.7) << "row " << i;
    EXPECT_DOUBLE_EQ(at(LogColumn::kIas), 231.0) << "row " << i;
    EXPECT_EQ(at(LogColumn::kAlt), 3280) << "row " << i;
    EXPECT_DOUBLE_EQ(at(LogColumn::kGforc), 1.02) << "row " << i;
    EXPECT_EQ(at(LogColumn::kHp), 120) << "row " << i;
    EXPECT_EQ(at(LogColumn::kRoll), 18) << "row " << i;
    // The Fpm readout stands after the Roll readout in the tree: its value is the last cycle's.
    const int tick = 9 * static_cast<int>(i + 1);
    EXPECT_EQ(at(LogColumn::kClimb), static_cast<int>(10.0 * (tick - 1) * 0.76894453125))
        << "row " << i;
  }

  // And the chart of the file charts those rows.
  std::string chart_error;
  ASSERT_TRUE(gaugehost::write_chart(data_log::kFileName, "chart.svg", chart_error)) << chart_error;
}

}  // namespace
