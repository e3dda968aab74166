// The host core itself, on a small version-700 fixture module: shared records, text buffers and
// their guard bytes, click dispatch and tooltips by point.

#include <gtest/gtest.h>

#include "host/core.h"
#include "host/dump.h"
#include "support/module_path.h"

namespace {

// Each test gets its own Host with the fixture module freshly loaded, so variables, ticks and
// installed gauges do not carry over. Neither gauge is installed here; a test installs what it
// needs. A failed ASSERT in SetUp keeps the test body from running on null pointers.
class HostCore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = host.load(module_path("fixture700.gau"), error);
    ASSERT_NE(module, nullptr) << error;
    first = host.gauge(module, "first");
    second = host.gauge(module, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
  }
  // Gives "(none)" both when no string lies at the point and when it has no text, so that a
  // comparison fails with a readable message.
  std::string text(gaugehost::Gauge* g, int x, int y) {
    ELEMENT_HEADER* e = host.string_at(g, x, y);
    return e && host.string_view(e).text ? host.string_view(e).text : "(none)";
  }

  gaugehost::Host host;
  gaugehost::Module* module = nullptr;
  gaugehost::Gauge* first = nullptr;
  gaugehost::Gauge* second = nullptr;
};

TEST_F(HostCore, SharedRecordHasOneBufferWhileAnyGaugeHoldsIt) {
  host.install(first);
  host.install(second);
  ELEMENT_HEADER* in_first = host.string_at(first, 4, 4);
  ASSERT_EQ(in_first, host.string_at(second, 4, 4)) << "one record in both trees";
  const char* buffer = host.string_view(in_first).text;
  ASSERT_NE(buffer, nullptr);

  host.kill(first);
  // Comparing the pointers, not the characters, shows that the buffer was neither freed nor made
  // anew when the first holder went.
  EXPECT_EQ(host.string_view(in_first).text, buffer) << "second still shows it";
  host.update_cycle();
  EXPECT_EQ(text(second, 4, 4), "    0");
  host.kill(second);
  EXPECT_EQ(host.string_view(in_first).text, nullptr);
}

TEST_F(HostCore, ClicksReachTheChildAreaThatHoldsThePoint) {
  host.install(second);
  // The points pin the area's edges: x of 10 and 14 are inside, 9 and 15 just outside, and 4,4 is
  // on the string, away from the area.
  const struct {
    int x, y;
    bool handled;
  } cases[] = {{10, 30, true}, {14, 34, true}, {15, 34, false}, {9, 30, false}, {4, 4, false}};
  int clicks = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(host.click(second, c.x, c.y), c.handled) << c.x << "," << c.y;
    if (c.handled) ++clicks;
  }
  host.update_cycle();
  // Two of the five points are handled, so the text is "    2": a refused click must not be
  // counted.
  EXPECT_EQ(text(second, 4, 4), "    " + std::to_string(clicks));
  EXPECT_EQ(host.tooltip(second, 5, 5), 0x1234u);
  EXPECT_EQ(host.tooltip(second, 12, 32), 0u);

  host.kill(second);
  EXPECT_FALSE(host.click(second, 10, 30)) << "no mouse list after kill";
}

TEST_F(HostCore, GuardCheckCatchesAnOverrun) {
  host.install(second);
  host.update_cycle();
  EXPECT_TRUE(host.check_texts().empty());
  host.set_var(9, 1);  // the fixture writes one character past its count
  host.update_cycle();
  // One overrun is reported twice, first for the text's length and then for the guard bytes.
  const std::vector<std::string> problems = host.check_texts();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("longer than its count"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("guard bytes overwritten"), std::string::npos) << problems[1];
}

TEST_F(HostCore, TickCounterAdvancesOncePerCycleAndDumpIsStable) {
  host.install(first);
  host.set_var(TICK18, 41);
  // One cycle takes the 41 set above to 42, which the dump then shows too.
  host.update_cycle();
  EXPECT_EQ(host.tick(), 42);
  EXPECT_EQ(gaugehost::dump_gauge(host, *first),
            "gauge first (fixture700, version 700) tick 42\n"
            "   0 image  0x1000 at 0,0\n"
            "   1 string at 4,4 colour 0x00FF00 \"    0\"\n");
}

}  // namespace
