// tessory, the chronometer, driven through the host core: the clock line and the stopwatch.

#include <cmath>
#include <limits>

#include "support/gauge_driver.h"

namespace {

constexpr int kClockX = 1, kClockY = 1;
constexpr int kStopwatchX = 1, kStopwatchY = 12;
// A point inside the stopwatch line's click area, and one inside the clock line.
constexpr int kStopwatchClickX = 30, kStopwatchClickY = 17;
constexpr int kClockPointX = 30, kClockPointY = 5;

class Tessory : public ::testing::Test {
 protected:
  GaugeDriver gauge{"tessory.gau", "tessory"};
  std::string stopwatch() const { return gauge.text_at(kStopwatchX, kStopwatchY); }
  std::string clock() const { return gauge.text_at(kClockX, kClockY); }
  void click_stopwatch() { EXPECT_TRUE(gauge.click(kStopwatchClickX, kStopwatchClickY)); }
};

TEST_F(Tessory, StopwatchReadsZeroUntilStarted) {
  ASSERT_TRUE(gauge.ready());
  for (int i = 0; i < 20; ++i) {
    gauge.update();
    ASSERT_EQ(stopwatch(), "    0.00") << "update " << i;
  }
}

TEST_F(Tessory, StopwatchCountsOneEighteenthPerUpdate) {
  ASSERT_TRUE(gauge.ready());
  click_stopwatch();
  const struct {
    int updates;  // total since the click
    const char* shown;
  } cases[] = {
      {1, "    0.06"}, {9, "    0.50"}, {18, "    1.00"}, {27, "    1.50"}, {180, "   10.00"}};
  int done = 0;
  for (const auto& c : cases) {
    gauge.update(c.updates - done);
    done = c.updates;
    EXPECT_EQ(stopwatch(), c.shown) << "after " << c.updates << " updates";
  }
}

TEST_F(Tessory, StopFreezesAndRestartCountsFromZero) {
  ASSERT_TRUE(gauge.ready());
  click_stopwatch();
  gauge.update(36);
  click_stopwatch();  // stop at 2.00
  gauge.update(50);
  EXPECT_EQ(stopwatch(), "    2.00");

  click_stopwatch();  // start again: the old time stays until the next update
  EXPECT_EQ(stopwatch(), "    2.00");
  gauge.update();
  EXPECT_EQ(stopwatch(), "    0.06");
}

TEST_F(Tessory, StopwatchIgnoresTheHostTickCounter) {
  ASSERT_TRUE(gauge.ready());
  click_stopwatch();
  gauge.set(TICK18, 1e9);
  gauge.update(9);
  gauge.set(TICK18, -5);
  gauge.update(9);
  EXPECT_EQ(stopwatch(), "    1.00");
}

TEST_F(Tessory, ClockShowsTruncatedHoursMinutesSeconds) {
  ASSERT_TRUE(gauge.ready());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double hour, minute, second;
    const char* shown;
  } cases[] = {
      {9, 5, 3, "09:05:03"},
      {23, 59, 59.9, "23:59:59"},  // truncated, not rounded
      {0, 0, 0, "00:00:00"},
      {12.99, 0.5, 7, "12:00:07"},
      {-1, 5, 3, "-1:05:03"},
      // A field that would take more than its two places shows "**".
      {100, 5, 3, "**:05:03"},
      {9, -10, 3, "09:**:03"},
      {9, 5, nan, "09:05:**"},
      {1e300, -1e300, INFINITY, "**:**:**"},
  };
  for (const auto& c : cases) {
    gauge.set(CLOCK_HOUR, c.hour);
    gauge.set(CLOCK_MINUTE, c.minute);
    gauge.set(CLOCK_SECOND, c.second);
    gauge.update();
    EXPECT_EQ(clock(), c.shown) << c.hour << " " << c.minute << " " << c.second;
  }
}

TEST_F(Tessory, OnlyTheStopwatchLineIsClickable) {
  ASSERT_TRUE(gauge.ready());
  EXPECT_FALSE(gauge.click(kClockPointX, kClockPointY));
  EXPECT_EQ(gauge.driver().tooltip(*gauge.gauge(), kClockPointX, kClockPointY), 0xA017u);
  EXPECT_EQ(gauge.driver().tooltip(*gauge.gauge(), kStopwatchClickX, kStopwatchClickY), 0u);
  gauge.update(5);
  EXPECT_EQ(stopwatch(), "    0.00");
}

TEST_F(Tessory, KillAndInstallKeepTheStopwatch) {
  ASSERT_TRUE(gauge.ready());
  click_stopwatch();
  gauge.update(18);
  gauge.driver().kill(*gauge.gauge());
  gauge.driver().install(*gauge.gauge());
  gauge.update(9);  // still running: it goes on from the count it had
  EXPECT_EQ(stopwatch(), "    1.50");

  click_stopwatch();
  gauge.driver().kill(*gauge.gauge());
  EXPECT_FALSE(gauge.click(kStopwatchClickX, kStopwatchClickY)) << "no mouse area after kill";
  gauge.driver().install(*gauge.gauge());
  gauge.update(9);  // stopped stays stopped, with the same time
  EXPECT_EQ(stopwatch(), "    1.50");
}

// The stopwatch's eight characters hold every time below one hundred thousand seconds; from
// there on it drops decimals rather than overrun.
TEST_F(Tessory, LongRunsDropDecimalsInsteadOfOverrunning) {
  ASSERT_TRUE(gauge.ready());
  click_stopwatch();
  gaugehost::HostDriver& driver = gauge.driver();
  for (int i = 0; i < 1799999; ++i) driver.update();  // one tick below 100000 s
  EXPECT_EQ(stopwatch(), "99999.94");
  gauge.update();
  EXPECT_EQ(stopwatch(), "100000.0");
}

}  // namespace
