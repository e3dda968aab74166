// brindel, the twin-engine display, driven through the host core.

#include <cmath>
#include <limits>

#include "support/gauge_driver.h"

namespace {

struct Readout {
  const char* name;
  int x, y;
  uint32_t token;
};

constexpr Readout kUpperN1 = {"upper N1%", 17, 65, 136};
constexpr Readout kLowerN1 = {"lower N1%", 17, 110, 171};
constexpr Readout kUpperN2 = {"upper N2%", 89, 65, 135};
constexpr Readout kLowerN2 = {"lower N2%", 89, 110, 170};
constexpr Readout kUpperFlow = {"upper FF-lb", 161, 65, 638};
constexpr Readout kLowerFlow = {"lower FF-lb", 161, 110, 657};
constexpr Readout kFuel = {"Fuel", 273, 50, 791};
constexpr Readout kHours = {"Hours", 273, 110, 791};
constexpr Readout kAll[] = {kUpperN1,   kLowerN1,   kUpperN2, kLowerN2,
                            kUpperFlow, kLowerFlow, kFuel,    kHours};

class Brindel : public ::testing::Test {
 protected:
  GaugeDriver gauge{"brindel.gau", "brindel"};
  std::string text(const Readout& r) const { return gauge.text_at(r.x, r.y); }
  // Calls a readout's callback directly, as the host does, to see the value it returns.
  FLOAT64 returned(const Readout& r, FLOAT64 argument) {
    auto* e = reinterpret_cast<GAUGE_ELEMENT_STRING_610*>(
        gauge.driver().string_at(*gauge.gauge(), r.x, r.y));
    return e->update_cb(argument);
  }
};

TEST_F(Brindel, PercentReadoutsShowTurbineSpeed) {
  ASSERT_TRUE(gauge.ready());
  const struct {
    double raw;
    const char* shown;
    double returned;
  } cases[] = {
      {16384, "100", 100},
      {114.99 * 163.84, "114", 114.99},
      // No raw value divides to exactly 115: 18841.6 gives a hair below it, the next double up
      // a hair above, which is no longer believed.
      {18841.6, "114", 18841.6 / 163.84},
      {std::nextafter(18841.6, 1e9), "  0", 0},
      {115.01 * 163.84, "  0", 0},
      {0, "  0", 0},
      {-100, "  0", -100 / 163.84},
      {-99.99 * 163.84, "-99", -99.99},
      {-100 * 163.84, "***", -100},  // needs four characters
      {std::numeric_limits<double>::quiet_NaN(), "***", std::nan("")},
  };
  for (const Readout& r : {kUpperN1, kLowerN1, kUpperN2, kLowerN2}) {
    for (const auto& c : cases) {
      gauge.set(r.token, c.raw);
      gauge.update();
      EXPECT_EQ(text(r), c.shown) << r.name << " raw " << c.raw;
      const FLOAT64 back = returned(r, c.raw);
      if (std::isnan(c.returned)) {
        EXPECT_TRUE(std::isnan(back)) << r.name;
      } else {
        EXPECT_NEAR(back, c.returned, 1e-9) << r.name << " raw " << c.raw;
      }
    }
  }
}

TEST_F(Brindel, EachRowFollowsItsOwnEngine) {
  ASSERT_TRUE(gauge.ready());
  const uint32_t tokens[] = {136, 171, 135, 170, 638, 657};
  const double values[] = {8192, 16384, 4096, 12288, 1234, 987};
  for (int i = 0; i < 6; ++i) gauge.set(tokens[i], values[i]);
  gauge.update();
  EXPECT_EQ(text(kUpperN1), " 50");
  EXPECT_EQ(text(kLowerN1), "100");
  EXPECT_EQ(text(kUpperN2), " 25");
  EXPECT_EQ(text(kLowerN2), " 75");
  EXPECT_EQ(text(kUpperFlow), " 1234");
  EXPECT_EQ(text(kLowerFlow), "  987");
}

TEST_F(Brindel, WholeNumberReadouts) {
  ASSERT_TRUE(gauge.ready());
  const struct {
    double value;
    const char* shown;
  } cases[] = {
      {123.9, "  123"},  {-0.5, "    0"},   {99999, "99999"}, {-9999.9, "-9999"},
      {100000, "*****"}, {-10000, "*****"}, {1e300, "*****"}, {INFINITY, "*****"},
  };
  for (const Readout& r : {kUpperFlow, kLowerFlow, kFuel}) {
    for (const auto& c : cases) {
      gauge.set(r.token, c.value);
      gauge.update();
      EXPECT_EQ(text(r), c.shown) << r.name << " " << c.value;
      EXPECT_EQ(returned(r, c.value), c.value) << r.name;
    }
  }
}

// The endurance reads the fuel flows from the two flow readouts' records, which stand after it in
// the tree: a change of flow reaches it one update later, a change of fuel at once.
TEST_F(Brindel, EnduranceAtPresentTotalFlow) {
  ASSERT_TRUE(gauge.ready());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double fuel, upper_flow, lower_flow;
    const char* shown;
    double returned;
  } cases[] = {
      {300, 10, 10, "15.0", 15},    {300, 1, 1, "99.9", 99.9},  // 150 hours, capped
      {50, 0, 0, "99.9", 99.9},                                 // fuel aboard, no flow
      {0, 0, 0, "0.00", 0},                                     // neither fuel nor flow
      {50, 10, 10, "2.50", 2.5},                                // below ten hours, two decimals
      {99.95, 1, 0, "99.9", 99.9},                              // would print as 100.0
      {99.94, 1, 0, "99.9", 99.94}, {10, 1, 0, "10.0", 10},
      {9.999, 1, 0, "10.0", 9.999},  // "%4.2f" gives 10.00: one decimal less fits
      {1, 4, 4, "0.12", 0.125},      // an exact half rounds to even, as the C library does
      {-5, 1, 1, "-2.5", -2.5},     {nan, 1, 1, "****", nan},
  };
  for (const auto& c : cases) {
    gauge.set(kFuel.token, c.fuel);
    gauge.set(kUpperFlow.token, c.upper_flow);
    gauge.set(kLowerFlow.token, c.lower_flow);
    gauge.update(2);
    EXPECT_EQ(text(kHours), c.shown)
        << c.fuel << " / (" << c.upper_flow << " + " << c.lower_flow << ")";
    const FLOAT64 back = returned(kHours, c.fuel);
    if (std::isnan(c.returned)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_NEAR(back, c.returned, 1e-12) << c.fuel;
    }
  }
}

TEST_F(Brindel, FuelAndHoursChangeOnTheSameUpdate) {
  ASSERT_TRUE(gauge.ready());
  gauge.set(kUpperFlow.token, 100);
  gauge.set(kLowerFlow.token, 100);
  gauge.set(kFuel.token, 1000);
  gauge.update();
  EXPECT_EQ(text(kHours), "99.9") << "the flows reach the endurance one update later";
  gauge.update();
  EXPECT_EQ(text(kFuel), " 1000");
  EXPECT_EQ(text(kHours), "5.00");
  gauge.set(kFuel.token, 3000);
  gauge.update();
  EXPECT_EQ(text(kFuel), " 3000");
  EXPECT_EQ(text(kHours), "15.0");
}

TEST_F(Brindel, CyanThroughoutAndNothingToClick) {
  ASSERT_TRUE(gauge.ready());
  gauge.set(136, 20000);
  gauge.set(791, -1);
  gauge.update();
  for (const Readout& r : kAll) EXPECT_EQ(gauge.colour_at(r.x, r.y), 0xFFFF00u) << r.name;
  EXPECT_FALSE(gauge.click(30, 80));
  EXPECT_EQ(gauge.driver().tooltip(*gauge.gauge(), 30, 80), 0xA40Fu);
  EXPECT_EQ(gauge.driver().tooltip(*gauge.gauge(), 389, 155), 0xA40Fu);
}

}  // namespace
