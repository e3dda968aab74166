// Snapshots of the shipped corvane panels at the pixels that matter: a readout's text in its
// colour inside its box, the stall dot only while the stall token is set, the play icon green
// only while recording, an empty grid position left blank.

#include <gtest/gtest.h>

#include "host/render/render.h"
#include "modules/corvane_support.h"

namespace {

using namespace corvane_test;
using gaugehost::Picture;

// Packs a colour as 0xRRGGBB, so yellow (255, 255, 0) is 0xFFFF00. The parts are not masked: each
// must lie in 0 to 255 or it spills into the next channel.
constexpr std::uint32_t rgb(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. After a
// failed render the caller therefore goes on with whatever the picture holds.
Picture render(Corvane& corvane, gaugehost::Gauge* g) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(gaugehost::render_gauge(corvane.driver(), *g, 1, picture, error)) << error;
  return picture;
}

int count_in(const Picture& p, int x, int y, int w, int h, std::uint32_t colour) {
  int n = 0;
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) n += p.at(column, row) == colour;
  }
  return n;
}

// The pixels of a box as the panel's own background bitmap has them.
bool shows_background(Corvane& corvane, gaugehost::Gauge* g, const Picture& p, int x, int y, int w,
                      int h) {
  // Picture and bitmap are compared at the same coordinates, which relies on the panel being drawn
  // from the picture's origin.
  const gaugehost::Bitmap* background =
      corvane.driver().bitmap(corvane.module(), g->root()->resource_id);
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) {
      if (p.at(column, row) != background->rgb(column, row)) return false;
    }
  }
  return true;
}

TEST(CorvaneSnapshot, ReadoutTextInItsColourInsideItsBox) {
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  // 1.150779 is the number of mph in a knot, so the token gets about 304.1.
  corvane.set(61, 350 / 1.150779);  // 350 mph: yellow
  corvane.update();
  const Picture p = render(corvane, us);
  const Cell mph = {2, 2};
  const std::uint32_t yellow = rgb(255, 255, 0);
  // The box has 44 * 11 = 484 pixels. The glyphs' exact shape is left open: more than 20 yellow
  // pixels must show and, below, more than 242 black ones.
  EXPECT_GT(count_in(p, mph.x(), mph.y(), 44, 11, yellow), 20);
  EXPECT_EQ(count_in(p, 0, 0, 508, 85, yellow) - count_in(p, mph.x(), mph.y(), 44, 11, yellow), 0)
      << "yellow only inside the MPH box";
  EXPECT_GT(count_in(p, mph.x(), mph.y(), 44, 11, rgb(0, 0, 0)), 44 * 11 / 2) << "on black";
}

TEST(CorvaneSnapshot, StallDotOnlyWhileTheStallTokenIsSet) {
  Corvane corvane;
  for (const std::string& panel : kPanels) {
    gaugehost::Gauge* g = corvane.install(panel);
    ASSERT_NE(g, nullptr);
    corvane.set(67, 1);
    corvane.update();
    Picture p = render(corvane, g);
    // The dot's box is 9 by 9 from (201,70), so its middle is 4 pixels further each way.
    EXPECT_EQ(p.at(205, 74), rgb(255, 0, 0)) << panel << ": the dot's middle";
    EXPECT_EQ(p.at(201, 70), rgb(96, 96, 96)) << panel << ": a grey corner";
    // A nonzero value is not enough: 0.9 must count as not set.
    corvane.set(67, 0.9);
    corvane.update();
    p = render(corvane, g);
    EXPECT_TRUE(shows_background(corvane, g, p, 201, 70, 9, 9))
        << panel << ": nothing drawn over the AoA label";
    corvane.driver().kill(*g);
  }
}

TEST(CorvaneSnapshot, PlayIconGreenOnlyWhileRecording) {
  // Declared before corvane, so it is destroyed after it.
  ScratchFolder folder;
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  // Both lambdas render anew on each call, so they show the state after the latest update.
  const auto play_square = [&] { return render(corvane, us).at(51, 4); };
  const auto pause_square = [&] { return render(corvane, us).at(63, 4); };
  corvane.update();
  EXPECT_EQ(play_square(), rgb(255, 0, 0));
  EXPECT_EQ(pause_square(), rgb(255, 0, 0));
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  corvane.update();
  EXPECT_EQ(play_square(), rgb(0, 255, 0));
  EXPECT_EQ(pause_square(), rgb(0, 255, 0));
  // The same click point stops the recording again.
  ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
  corvane.update();
  EXPECT_EQ(play_square(), rgb(255, 0, 0));
}

TEST(CorvaneSnapshot, EmptyPositionLeftBlank) {
  Corvane corvane;
  for (const char* panel : {"gr", "gb", "ru"}) {
    gaugehost::Gauge* g = corvane.install(panel);
    ASSERT_NE(g, nullptr);
    corvane.update();
    const Picture p = render(corvane, g);
    const Cell beside_tag = {7, 6};
    EXPECT_TRUE(shows_background(corvane, g, p, beside_tag.x(), beside_tag.y(), 44, 12)) << panel;
    corvane.driver().kill(*g);
  }
  gaugehost::Gauge* us = corvane.install("us");
  corvane.update();
  const Picture p = render(corvane, us);
  // The counter-check: at column 7, row 6 (436 = 4 + 72 * 6, 69 = 4 + 13 * 5) the comparison must
  // be able to fail, or the blank checks above would prove nothing.
  EXPECT_FALSE(shows_background(corvane, us, p, 436, 69, 44, 11)) << "us shows a readout there";
}

}  // namespace
