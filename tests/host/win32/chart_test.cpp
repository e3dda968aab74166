// Charts drawn through GDI: every series in its colour inside its own panel, text in the title,
// and PNG and SVG files of the chart that replace an older one whole.

#include "host/charts/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/module_path.h"

namespace {

using gaugehost::Chart;
using gaugehost::ChartBox;
using gaugehost::Picture;

// Forty rows of a turboprop climbing in a turn, every column moving, as the recorder prints them.
std::string turboprop_log() {
  std::string text =
      "Recording Enabled\r\n"
      "index\tTAS\tIAS\tmach\talt\tpitch\tAoA\tBeta\tclimb\tgforc\troll\thp\tthrst\tcn1\tcn2\tjetlb"
      "\ttorque\r\n";
  // The sine runs through nearly two full swings over the forty rows (39 * 0.3 = 11.7 radians), so
  // the curves rise and fall. Altitude climbs steadily instead, from 1500 to 3060.
  for (int i = 0; i < 40; ++i) {
    const double s = std::sin(i * 0.3);
    char row[256];
    // The arguments follow the header's seventeen columns in order. The casts are needed because
    // %d with a double is undefined behaviour. A row takes 105 bytes, well within the buffer.
    std::snprintf(row, sizeof row,
                  "%5d\t%5.1f\t%5.1f\t%5.3f\t%5d\t%5.2f\t%5.2f\t%5.2f\t%5d\t%5.2f\t%5d\t%5d\t%5d\t"
                  "%6.2f\t%6.2f\t%5d\t%5d\r\n",
                  100 + i, 180 + 20 * s, 170 + 18 * s, 0.25 + 0.02 * s, 1500 + 40 * i, 5 + 2 * s,
                  4 + s, 0.5 * s, 700 + static_cast<int>(300 * s), 1.0 + 0.3 * s,
                  static_cast<int>(15 * s), 900 + static_cast<int>(100 * s),
                  2000 + static_cast<int>(300 * s), 90 + 5 * s, 85 + 4 * s,
                  1800 + static_cast<int>(250 * s), 2400 + static_cast<int>(200 * s));
    text += row;
  }
  return text + "End recording\r\n";
}

// Uses EXPECT because ASSERT returns without a value and does not compile in a function that
// returns one. After a failed parse the chart is therefore laid out from whatever log holds.
Chart chart_of(const std::string& text, const std::string& name = "turboprop.txt") {
  gaugehost::DataLog log;
  std::string error;
  EXPECT_TRUE(gaugehost::parse_data_log(name, text, log, error)) << error;
  return gaugehost::lay_out_chart(log, name);
}

// Edges are cut to whole pixels and the far one is left out: y 10.5 with height 20 covers rows 10
// to 29. The box has to lie inside the picture, as nothing is clipped here.
template <class Predicate>
int count_in(const Picture& p, const ChartBox& box, Predicate matches) {
  int n = 0;
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y) {
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
      if (matches(p.at(x, y))) ++n;
    }
  }
  return n;
}

// Binary mode keeps Windows from changing line ends, which would spoil the byte comparisons. A
// file that cannot be opened reads as empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ChartPicture, DrawsEachSeriesInItsColourInsideItsPanel) {
  const Chart chart = chart_of(turboprop_log());
  ASSERT_EQ(chart.panels.size(), 9u) << "five flight panels and four engine panels";
  Picture p;
  std::string error;
  ASSERT_TRUE(gaugehost::paint_chart(chart, p, error)) << error;
  ASSERT_EQ(p.width, chart.width);
  ASSERT_EQ(p.height, chart.height);
  EXPECT_EQ(p.at(0, 0), 0xFFFFFFu);

  for (const gaugehost::ChartPanel& panel : chart.panels) {
    for (std::size_t i = 0; i < panel.series.size(); ++i) {
      const gaugehost::Colour colour = panel.colours[i];
      // Only exact matches count, so blended pixels at the edge of a line add nothing. Series and
      // colours are parallel lists, paired by index.
      EXPECT_GT(count_in(p, panel.plot, [&](std::uint32_t c) { return c == colour; }), 40)
          << panel.name << ": " << gaugehost::log_column(panel.series[i]).name;
    }
    const double area = panel.plot.width * panel.plot.height;
    // More than half of the plot must keep its background, which a filled shape or a misplaced
    // panel would cover.
    EXPECT_GT(count_in(p, panel.plot, [](std::uint32_t c) { return c == 0xF7F7F7; }), area / 2)
        << panel.name << ": the plot's own background";
  }
  // The title's text, in dark pixels above the first panel.
  const ChartBox title = {0, 0, double(chart.width), chart.panels.front().plot.y - 30};
  EXPECT_GT(count_in(p, title,
                     [](std::uint32_t c) {
                       // All three channels must be dark, so a strongly coloured pixel such as
                       // 0xFF0000 is not taken for text.
                       return ((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 &&
                              (c & 0xFF) < 0x80;
                     }),
            300);
}

TEST(ChartPicture, WritesPngAndSvgFilesOverAnOlderChart) {
  const std::string log = module_path("chart_test_turboprop.txt");
  std::ofstream(log, std::ios::binary) << turboprop_log();
  // Laid out from the text in memory under the bare file name, while write_chart gets the full
  // path. The SVG comparison below holds only if both lead to the same title.
  const Chart chart = chart_of(turboprop_log(), "chart_test_turboprop.txt");
  for (const char* name : {"chart_test_out.png", "chart_test_out.svg"}) {
    const std::string out = module_path(name);
    std::ofstream(out, std::ios::binary) << "an older chart";
    std::string error;
    ASSERT_TRUE(gaugehost::write_chart(log, out, error)) << name << ": " << error;
    const std::string bytes = read_file(out);
    if (std::string(name).ends_with(".png")) {
      // Makes sure that the last four bytes read below, at 20 to 23, exist.
      ASSERT_GT(bytes.size(), 24u);
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
      EXPECT_EQ(bytes.substr(12, 4), "IHDR");
      // PNG stores numbers with the high byte first; width and height follow the IHDR tag at 16
      // and 20. Without the casts a byte of 0x80 or more could turn negative and set all the
      // higher bits.
      const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
      };
      EXPECT_EQ(be32(16), chart.width);
      EXPECT_EQ(be32(20), chart.height);
    } else {
      // Comparing every byte also shows that nothing of the older chart is left at the end.
      EXPECT_EQ(bytes, gaugehost::chart_svg(chart));
    }
    EXPECT_FALSE(std::ifstream(out + ".partial").good()) << name;
    std::remove(out.c_str());
  }
  std::remove(log.c_str());
}

}  // namespace
