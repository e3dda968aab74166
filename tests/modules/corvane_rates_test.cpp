// corvane's rate estimators and sample gate: the Roll and Turn readouts sample the bank angle
// and the heading when the tick count is more than 8 ticks past their last sample, and the
// Roll readout's gate advances the row counter.

#include <limits>

#include "corvane_support.h"
#include "recorder/log_format.h"

namespace {

using namespace corvane_test;

constexpr Cell kRowCounter{1, 1};
constexpr Cell kRoll{3, 3};
constexpr Cell kTurn{3, 4};
constexpr uint32_t kBank = 80;
constexpr uint32_t kHeading = 84;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct Step {
  double tick, bank, heading;
  const char* roll;  // texts after this update
  const char* turn;
  const char* counter;
};

struct EstimatorCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(CorvaneRates, EstimatorsStepByStep) {
  const EstimatorCase cases[] = {
      {"first call after load, tick already above 8: the whole angle over the whole count",
       {{9, 10, 20, "  -20", "   40", "    1"}}},
      {"first calls at ticks up to 8 take no sample",
       {{5, 10, 20, "    0", "    0", "    0"},
        {8, 10, 20, "    0", "    0", "    0"},
        {9, 10, 20, "  -20", "   40", "    1"}}},
      {"gate: 8 ticks apart no sample, 9 ticks a sample",
       {{100, 0, 0, "    0", "    0", "    1"},
        {108, 10.9, 10, "    0", "    0", "    1"},
        {109, 10.9, 10, "  -20", "   20", "    2"}}},
      {"bank 10.9 then 12.2, 9 ticks apart: (2 x -18) / 9",
       {{100, 10.9, 0, "   -1", "    0", "    1"}, {109, 12.2, 0, "   -4", "    0", "    2"}}},
      {"heading 359.5 then 2.7: -357 wraps to 3",
       {{100, 0, 359.5, "    0", "    0", "    1"}, {109, 0, 2.7, "    0", "    6", "    2"}}},
      {"heading 10 then 350, 18 ticks apart: 340 wraps to -20",
       {{100, 0, 10, "    0", "    1", "    1"}, {118, 0, 350, "    0", "  -20", "    2"}}},
      {"180 and -180 stay; 181 wraps to -179; -360 wraps once, to 0",
       {{100, 0, 0, "    0", "    0", "    1"},
        {118, 180, 180, " -180", "  180", "    2"},
        {136, 0, 0, "  180", " -180", "    3"},
        {154, 181, 181, "  179", " -179", "    4"},
        {172, -179, -179, "    0", "    0", "    5"}}},
      {"integer division truncates toward zero: 1 degree over 10 ticks",
       {{100, 0, 0, "    0", "    0", "    1"},
        {110, 1, 1, "   -1", "    1", "    2"},
        {120, 0, 0, "    1", "   -1", "    3"}}},
      {"angles truncate toward zero: -10.9 is -10", {{9, -10.9, -0.9, "   20", "    0", "    1"}}},
      {"ticks going backwards take no sample until 8 past the last one",
       {{100, 0, 0, "    0", "    0", "    1"},
        {50, 30, 30, "    0", "    0", "    1"},
        {108, 30, 30, "    0", "    0", "    1"},
        {109, 30, 30, "  -60", "   60", "    2"}}},
      {"between samples the last rate stays",
       {{100, 0, 0, "    0", "    0", "    1"},
        {109, 9, 9, "  -18", "   18", "    2"},
        {110, 90, 90, "  -18", "   18", "    2"},
        {117, 0, 0, "  -18", "   18", "    2"}}},
      {"any host value: angles saturate, rates saturate and show as too wide",
       {{9, 1e300, kNan, "*****", "    0", "    1"},
        {18, kNan, 1e300, "*****", "*****", "    2"},
        {27, -1e300, -1e300, "*****", "*****", "    3"},
        {36, 0, 0, "*****", "*****", "    4"},
        {45, 0, 0, "    0", "    0", "    5"}}},
      {"a tick count beyond the 32-bit range saturates",
       {{1e300, 10, 10, "    0", "    0", "    1"},
        {9, 20, 20, "    0", "    0", "    1"},
        {-1e300, 20, 20, "    0", "    0", "    1"},
        {kNan, 20, 20, "    0", "    0", "    1"}}},
  };
  for (const EstimatorCase& c : cases) {
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      corvane.set(kBank, s.bank);
      corvane.set(kHeading, s.heading);
      corvane.update_at(s.tick);
      EXPECT_EQ(corvane.text(us, kRoll), s.roll) << c.name << ", step " << i + 1;
      EXPECT_EQ(corvane.text(us, kTurn), s.turn) << c.name << ", step " << i + 1;
      EXPECT_EQ(corvane.text(us, kRowCounter), s.counter) << c.name << ", step " << i + 1;
      EXPECT_EQ(corvane.colour(us, kRoll), kGreen) << c.name;
      EXPECT_EQ(corvane.colour(us, kTurn), kGreen) << c.name;
    }
  }
}

// The estimators return the angle they sampled, not the rate; the row counter returns its tick.
TEST(CorvaneRates, ReadoutsReturnTheirSourceValue) {
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  corvane.set(kBank, -12.5);
  corvane.set(kHeading, 271.25);
  corvane.update_at(40);
  ELEMENT_STRING* roll = corvane.readout(us, kRoll);
  ELEMENT_STRING* turn = corvane.readout(us, kTurn);
  ELEMENT_STRING* counter = corvane.readout(us, kRowCounter);
  EXPECT_EQ(roll->update_cb(roll), -12.5);
  EXPECT_EQ(turn->update_cb(turn), 271.25);
  EXPECT_EQ(counter->update_cb(counter), 40.0);
  EXPECT_EQ(corvane.text(us, kRoll), "    5") << "(-12 x -18) / 40, the first sample";
  EXPECT_EQ(corvane.text(us, kTurn), "  -40") << "271 wraps to -89; (-89 x 18) / 40";
}

// At the host's own pace, one tick per update, the gate opens every 9 updates, whether or not
// anything is recorded.
TEST(CorvaneRates, RowCounterAdvancesWhileIdle) {
  ScratchFolder folder;
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  corvane.update(9);  // ticks 0 to 8
  EXPECT_EQ(corvane.text(us, kRowCounter), "    0");
  corvane.update();  // tick 9
  EXPECT_EQ(corvane.text(us, kRowCounter), "    1");
  corvane.update(9 * 40);
  EXPECT_EQ(corvane.text(us, kRowCounter), "   41");
  EXPECT_EQ(folder.read(data_log::kFileName), "(missing)") << "idle: nothing written";
  // A jump of the tick count is one sample, however far it jumps.
  corvane.update_at(1e9);
  corvane.update_at(2e9);
  EXPECT_EQ(corvane.text(us, kRowCounter), "   43");
}

// The Roll and Turn records stand on every panel once: with two panels open each is called
// twice per cycle, and the first call past the gate takes the sample for both.
TEST(CorvaneRates, TwoPanelsShareOneGate) {
  auto run = [](const std::vector<std::string>& panels) {
    Corvane corvane;
    std::vector<gaugehost::Gauge*> gauges;
    for (const std::string& p : panels) gauges.push_back(corvane.install(p));
    std::vector<std::string> seen;
    for (int i = 0; i < 60; ++i) {
      corvane.set(kBank, i * 1.5);
      corvane.set(kHeading, 350 + i * 2.0);
      corvane.update();
      for (gaugehost::Gauge* g : gauges) {
        seen.push_back(corvane.text(g, kRowCounter) + corvane.text(g, kRoll) +
                       corvane.text(g, kTurn));
      }
    }
    return seen;
  };
  const std::vector<std::string> one = run({"us"});
  const std::vector<std::string> two = run({"us", "gr"});
  ASSERT_EQ(two.size(), 2 * one.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(two[2 * i], one[i]) << "update " << i;
    EXPECT_EQ(two[2 * i + 1], one[i]) << "update " << i << ", the second panel";
  }
  EXPECT_EQ(one.back().substr(0, 5), "    6");
}

// Only the panels list the Roll readout: with only single gauges open the counter stands still.
TEST(CorvaneRates, NoPanelNoSamples) {
  Corvane corvane;
  ASSERT_NE(corvane.install("airspeed"), nullptr);
  ASSERT_NE(corvane.install("gforce"), nullptr);
  corvane.update(100);
  gaugehost::Gauge* us = corvane.install("us");
  corvane.update();
  EXPECT_EQ(corvane.text(us, kRowCounter), "    1") << "the first sample since load";
}

}  // namespace
