// The host core itself, on a small version-700 fixture module: shared records, text buffers and
// their guard bytes, click dispatch, tooltips and what lies under a point; and the driver over
// it: words by its one rule, ramps of a script.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "frame/gauge_frame.h"
#include "host/base/escape.h"
#include "host/core/core.h"
#include "host/core/dump.h"
#include "host/core/host_driver.h"
#include "host/runner/script_runner.h"
#include "support/module_path.h"

namespace {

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
  EXPECT_EQ(host.string_view(in_first).text, buffer) << "second still shows it";
  host.update_cycle();
  EXPECT_EQ(text(second, 4, 4), "    0");
  host.kill(second);
  EXPECT_EQ(host.string_view(in_first).text, nullptr);
}

TEST_F(HostCore, ClicksReachTheChildAreaThatHoldsThePoint) {
  host.install(second);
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
  const std::vector<std::string> problems = host.check_texts();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("longer than its count"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("guard bytes overwritten"), std::string::npos) << problems[1];
}

TEST_F(HostCore, TickCounterAdvancesOncePerCycleAndDumpIsStable) {
  host.install(first);
  host.set_var(TICK18, 41);
  host.update_cycle();
  EXPECT_EQ(host.tick(), 42);
  EXPECT_EQ(gaugehost::dump_gauge(host, *first),
            "gauge first (fixture700, version 700) tick 42\n"
            "   0 image  0x1000 at 0,0\n"
            "   1 string at 4,4 colour 0x00FF00 \"    0\"\n");
}

// A dump quotes a text with every byte outside printable ASCII as \xHH, and a message keeps its
// bytes but the control ones: each byte at the edges of those ranges.
TEST(Quoting, DumpsShowEveryByteAndMessagesOnlyTheirControlBytesEscaped) {
  const struct {
    std::string text;
    const char* dumped;
    const char* in_a_message;
  } cases[] = {
      // clang-format off
      {"\x7F", "\"\\x7F\"", "\\x7F"},  // DEL, the last below 0x80
      {"\x1F", "\"\\x1F\"", "\\x1F"},  // the last control byte
      {"\x80", "\"\\x80\"", "\x80"},    // the first byte past ASCII
      {"\xFF", "\"\\xFF\"", "\xFF"},
      {std::string(1, '\0'), "\"\\x00\"", "\\x00"},
      {" ~", "\" ~\"", " ~"},               // the first and last printable
      {"\"", "\"\\\"\"", "\""},         // a quote and a backslash are escaped in a dump
      {"\\", "\"\\\\\"", "\\"},
      {"12.5\tC\n", "\"12.5\\x09C\\x0A\"", "12.5\\x09C\\x0A"},
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gaugehost::quoted(c.text), c.dumped) << gaugehost::quoted(c.text);
    EXPECT_EQ(gaugehost::printable(c.text), c.in_a_message) << gaugehost::quoted(c.text);
  }
}

// An icon of three images that shows the one its token's value names.
FLOAT64 GAUGE_CALL image_named_by_token(ELEMENT_ICON* icon) { return icon->source_var.value; }

TEST_F(HostCore, AnIconShowsOnlyAnImageItHas) {
  ELEMENT_ICON icon = frame::icon_element(0x2000, {0, 0}, 9, 3, image_named_by_token, nullptr);
  host.element_list_install(&icon.header);
  const struct {
    FLOAT64 chosen;
    int32_t shown;
  } cases[] = {{0, 0},   {2, 2},     {2.9, 2},   {3, -1},
               {-1, -1}, {-0.5, -1}, {1e10, -1}, {std::numeric_limits<double>::quiet_NaN(), -1}};
  for (const auto& c : cases) {
    host.set_var(9, c.chosen);
    host.element_list_update(&icon.header);
    EXPECT_EQ(icon.image_index, c.shown) << c.chosen;
  }
  host.element_list_kill(&icon.header);
}

TEST_F(HostCore, AHitTellsTheTooltipTheClickAreaAndTheTopmostElement) {
  host.install(second);
  const struct {
    int x, y;
    uint32_t help;
    bool clickable;
    int element;
  } cases[] = {
      {5, 5, 0x1234, false, 1},    // the shared readout, inside the tooltip area
      {47, 14, 0x1234, false, 1},  // the readout's last pixel
      {20, 6, 0x5678, false, 1},   // the tooltip area inside it: the innermost holding the point
      {27, 11, 0x5678, false, 1},  // its last pixel
      {28, 11, 0x1234, false, 1},  // one past it, in the outer area again
      {48, 15, 0, false, -1},      // past it (the fixture's root has no bitmap)
      {5, 21, 0, false, 2},        // the second readout
      {10, 30, 0, true, 2},        // the click area's first pixel, under the readout's last row
      {14, 34, 0, true, -1},       // and its last
      {15, 34, 0, false, -1},      // one past it
      {-1, 0, 0, false, -1},
  };
  for (const auto& c : cases) {
    const gaugehost::GaugeHit hit = host.hit(second, c.x, c.y);
    EXPECT_EQ(hit.help_id, c.help) << c.x << "," << c.y;
    EXPECT_EQ(hit.clickable, c.clickable) << c.x << "," << c.y;
    EXPECT_EQ(hit.element, c.element) << c.x << "," << c.y;
    EXPECT_EQ(hit.clickable, host.click_area(second, c.x, c.y) != nullptr);
  }
}

TEST(DataBlockWord, NearestWholeNumberSaturatingWithNotANumberAsZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int32_t word;
  } cases[] = {
      {0.4, 0},
      {0.6, 1},
      {2.6, 3},
      {-2.6, -3},
      {0.5, 0},  // halves go to the even neighbour
      {1.5, 2},
      {2.5, 2},
      {-1.5, -2},
      {-0.5, 0},
      {2147483646.6, 2147483647},
      {2147483647.0, 2147483647},
      {2147483648.0, 2147483647},
      {1e300, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-2147483648.6, -2147483647 - 1},
      {-1e300, -2147483647 - 1},
      {kInf, 2147483647},
      {-kInf, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gaugehost::data_block_word(c.value), c.word) << std::to_string(c.value);
  }
}

// A ramp moves its target over exactly its updates, on the rule of words, and ends when the
// target is set by hand, and only then.
TEST(ScriptRamps, MoveOverTheirUpdatesAndNoFurther) {
  const struct {
    const char* script;
    gaugehost::Target target;
    double value;
  } cases[] = {
      {"ramp w0 0 10 5\nrun 3\n", {true, 0}, 6},
      {"ramp w0 0 10 5\nrun 7\n", {true, 0}, 10},
      {"ramp 9 0 10 5\nrun 7\n", {false, 9}, 10},
      {"ramp w0 0 7 4\nrun 1\n", {true, 0}, 2},  // 1.75
      {"ramp w0 10 0 5\nrun 2\nword 0 -4\nrun 3\n", {true, 0}, -4},
      // Variable 61 and word 61 are two targets: setting one ends no ramp of the other.
      {"ramp w61 0 10 5\nrun 2\nset 61 3\nrun 3\n", {true, 61}, 10},
      {"ramp 61 0 10 5\nrun 2\nword 61 3\nrun 3\n", {false, 61}, 10},
  };
  for (const auto& c : cases) {
    gaugehost::Script script;
    std::string error;
    ASSERT_TRUE(gaugehost::parse_script("ramp.scn", c.script, script, error)) << error;
    gaugehost::HostDriver host;
    std::ostringstream out;
    ASSERT_TRUE(gaugehost::run_script(script, host, {}, out, error)) << error;
    const double value = c.target.word ? host.word(c.target.index) : host.var(c.target.index);
    EXPECT_EQ(value, c.value) << c.script;
  }
}

}  // namespace
