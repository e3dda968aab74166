// Snapshots of the shipped modules' gauges, checked at the pixels that matter: a readout's text
// in its colour inside its box, the background bitmap around it, the face GDI selected.

#include "host/render/render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/gauge_driver.h"

namespace {

using gaugehost::Picture;

constexpr std::uint32_t rgb(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r) << 16) | (g << 8) | b;
}
constexpr std::uint32_t kGreen = rgb(0, 255, 0);
constexpr std::uint32_t kCyan = rgb(0, 255, 255);
constexpr std::uint32_t kBlack = rgb(0, 0, 0);

// How many pixels of a box have a colour.
int count_in(const Picture& p, int x, int y, int w, int h, std::uint32_t colour, int scale = 1) {
  int n = 0;
  for (int row = y * scale; row < (y + h) * scale; ++row) {
    for (int column = x * scale; column < (x + w) * scale; ++column) {
      if (p.at(column, row) == colour) ++n;
    }
  }
  return n;
}

Picture render(GaugeDriver& gauge, int scale = 1) {
  Picture picture;
  std::string error;
  EXPECT_TRUE(gaugehost::render_gauge(gauge.driver(), *gauge.gauge(), scale, picture, error))
      << error;
  return picture;
}

TEST(Snapshot, TessoryDrawsItsLinesInGreenOnBlackInsideTheFrame) {
  GaugeDriver gauge("tessory.gau", "tessory");
  ASSERT_TRUE(gauge.ready());
  gauge.set(CLOCK_HOUR, 9);
  gauge.set(CLOCK_MINUTE, 5);
  gauge.set(CLOCK_SECOND, 3);
  gauge.update();
  const Picture p = render(gauge);
  ASSERT_EQ(p.width, 60);
  ASSERT_EQ(p.height, 24);
  const std::uint32_t frame = rgb(215, 215, 198);
  EXPECT_EQ(p.at(0, 0), frame);
  EXPECT_EQ(p.at(59, 23), frame);
  // Both lines carry text; the boxes are black around it; nothing green spills outside them.
  EXPECT_GT(count_in(p, 1, 1, 58, 11, kGreen), 20) << "clock text";
  EXPECT_GT(count_in(p, 1, 12, 58, 11, kGreen), 10) << "stopwatch text";
  EXPECT_GT(count_in(p, 1, 1, 58, 22, kBlack), 58 * 22 / 2);
  EXPECT_EQ(count_in(p, 0, 0, 60, 1, kGreen) + count_in(p, 0, 23, 60, 1, kGreen), 0);
}

TEST(Snapshot, BrindelDrawsCyanReadoutsOnlyWhereItHasTexts) {
  GaugeDriver gauge("brindel.gau", "brindel");
  ASSERT_TRUE(gauge.ready());
  gauge.set(136, 16384);
  gauge.update(2);
  const Picture p = render(gauge);
  ASSERT_EQ(p.width, 390);
  ASSERT_EQ(p.height, 156);
  EXPECT_GT(count_in(p, 17, 65, 60, 33, kCyan), 50) << "upper N1% shows 100";
  EXPECT_EQ(count_in(p, 0, 0, 390, 28, kCyan), 0) << "nothing cyan above the readouts";
  EXPECT_EQ(p.at(5, 5), rgb(8, 8, 8)) << "the field";
  EXPECT_EQ(p.at(82, 60), rgb(184, 92, 0)) << "a rule";
}

TEST(Snapshot, ScaleEnlargesEveryPixel) {
  GaugeDriver gauge("tessory.gau", "tessory");
  ASSERT_TRUE(gauge.ready());
  gauge.update();
  const Picture one = render(gauge, 1);
  const Picture two = render(gauge, 2);
  ASSERT_EQ(two.width, 120);
  ASSERT_EQ(two.height, 48);
  EXPECT_EQ(two.at(1, 1), one.at(0, 0));
  EXPECT_GT(count_in(two, 1, 12, 58, 11, kGreen, 2), count_in(one, 1, 12, 58, 11, kGreen));
}

// Stretched to a size that is no whole multiple, as a panel configuration's w, h stretch it:
// outside the readouts every picture pixel is the gauge pixel under its centre, the readouts
// are drawn anew at the larger size (not enlarged), and a size that is a whole multiple is that
// scale exactly.
TEST(Snapshot, AStretchedGaugeShowsTheGaugePixelUnderEachPixelsCentre) {
  GaugeDriver gauge("brindel.gau", "brindel");
  ASSERT_TRUE(gauge.ready());
  gauge.set(136, 16384);
  gauge.update(2);
  const Picture one = render(gauge, 1);
  struct Box {
    int x, y, w, h;
  };
  std::vector<Box> readouts;
  for (const gaugehost::ElementView& view : gauge.driver().elements(*gauge.gauge())) {
    if (view.element->element_type != GAUGE_ELEMENT_STRING) continue;
    const GAUGE_STRING_LOOK& look = *gauge.driver().string_view(view.element).look;
    readouts.push_back(
        {view.element->position.x, view.element->position.y, look.img_size.x, look.img_size.y});
  }
  ASSERT_FALSE(readouts.empty());

  Picture stretched;
  std::string error;
  ASSERT_TRUE(gaugehost::render_gauge(gauge.driver(), *gauge.gauge(),
                                      gaugehost::DrawSize{1, 587, 233}, stretched, error))
      << error;
  ASSERT_EQ(stretched.width, 587);
  ASSERT_EQ(stretched.height, 233);
  int differ = 0;
  for (int y = 0; y < stretched.height; ++y) {
    const int gy = (2 * y + 1) * one.height / (2 * stretched.height);
    for (int x = 0; x < stretched.width; ++x) {
      const int gx = (2 * x + 1) * one.width / (2 * stretched.width);
      bool in_readout = false;
      for (const Box& b : readouts) {
        in_readout |= gx >= b.x && gx < b.x + b.w && gy >= b.y && gy < b.y + b.h;
      }
      if (!in_readout && stretched.at(x, y) != one.at(gx, gy)) ++differ;
    }
  }
  EXPECT_EQ(differ, 0) << "pixels outside the readouts that are not the gauge pixel under them";
  // Upper N1% (box 17, 65, 60 x 33 at scale 1) in a font half as tall again: more ink, inside
  // the box as stretched.
  const int ink = count_in(one, 17, 65, 60, 33, kCyan);
  int stretched_ink = 0;
  for (int y = 97; y < 147; ++y) {
    for (int x = 25; x < 116; ++x) stretched_ink += stretched.at(x, y) == kCyan;
  }
  EXPECT_GT(stretched_ink, ink * 2) << "at scale 1: " << ink;

  Picture doubled;
  ASSERT_TRUE(gaugehost::render_gauge(gauge.driver(), *gauge.gauge(),
                                      gaugehost::DrawSize{1, 780, 0}, doubled, error))
      << error;
  EXPECT_EQ(doubled.height, 312) << "a width alone keeps the gauge's proportions";
  EXPECT_TRUE(doubled.pixels == render(gauge, 2).pixels) << "twice the size is scale 2";

  EXPECT_FALSE(gaugehost::render_gauge(gauge.driver(), *gauge.gauge(),
                                       gaugehost::DrawSize{1, 4097, 100}, stretched, error));
  EXPECT_NE(error.find("1 to 4096"), std::string::npos) << error;
}

// Readouts are drawn in a fixed-pitch face: under Wine "Courier New" is Liberation Mono through
// the prefix's font replacement; a proportional fallback would be a defect.
TEST(Snapshot, ReadoutFacesAreFixedPitch) {
  for (const char* module : {"tessory.gau", "brindel.gau"}) {
    GaugeDriver gauge(module, module == std::string("tessory.gau") ? "tessory" : "brindel");
    ASSERT_TRUE(gauge.ready());
    for (const gaugehost::ElementView& view : gauge.driver().elements(*gauge.gauge())) {
      if (view.element->element_type != GAUGE_ELEMENT_STRING) continue;
      const GAUGE_STRING_LOOK& look = *gauge.driver().string_view(view.element).look;
      const gaugehost::SelectedFace face = gaugehost::selected_face(look, 1);
      EXPECT_TRUE(face.fixed_pitch) << module << ": " << look.font_name << " -> " << face.name;
      EXPECT_EQ(face.narrow_width, face.wide_width) << module << ": " << face.name;
      EXPECT_GT(face.narrow_width, 0);
    }
  }
}

TEST(Snapshot, WritesAPngOfTheGaugesSize) {
  GaugeDriver gauge("brindel.gau", "brindel");
  ASSERT_TRUE(gauge.ready());
  gauge.update();
  const std::string path = module_path("render_test_snapshot.png");
  std::string error;
  ASSERT_TRUE(gaugehost::snapshot_gauge(gauge.driver(), *gauge.gauge(), path, {2, 0, 0}, error))
      << error;
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  const auto be32 = [&](int at) {
    return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
  };
  EXPECT_EQ(be32(16), 780);
  EXPECT_EQ(be32(20), 312);
  in.close();
  std::remove(path.c_str());
}

}  // namespace
