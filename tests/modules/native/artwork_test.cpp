// The bitmaps as the build draws them (ARTWORK_DIR/<module>.bitmaps/<ID>.bmp): their file
// format, and the colours, geometry and lettering that the panels, icons and faces must show;
// and the descriptions artgen refuses.
//
// Contents: 1. reading .bmp files  2. which bitmaps, and their format  3. colours at points that
// matter  4. corvane panels  5. corvane icons  6. flat faces  7. brindel's labels and rules
// 8. descriptions artgen refuses

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifndef ARTWORK_DIR
#error "ARTWORK_DIR must name the build folder that holds the <module>.bitmaps folders"
#endif

namespace {

// ---- 1. Reading .bmp files ---------------------------------------------------------------------

struct Rgb {
  // Plain ints, not bytes: a stream prints them as numbers, where uint8_t would come out as
  // characters, and they take the bytes of a palette entry without a narrowing conversion.
  int r = 0;
  int g = 0;
  int b = 0;
  // Exact equality, with no tolerance. Besides EXPECT_EQ, the tests add the result of != to an
  // int, so a pixel that differs counts 1 and one that matches counts 0.
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// gtest finds this through the namespace it shares with Rgb and uses it in failure messages;
// without it a mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "RGB(" << c.r << "," << c.g << "," << c.b << ")";
}

// The colours the artwork uses.
constexpr Rgb kPanelGrey{99, 99, 99};
constexpr Rgb kLightGrey{239, 239, 239};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBoxGrey{33, 33, 33};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kDarkGreen{0, 128, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kDarkRed{128, 0, 0};
// Close to kPanelGrey (99) and kChronoField (98), yet distinct: colours are compared exactly, so
// none of these greys passes for another.
constexpr Rgb kStallGrey{96, 96, 96};
constexpr Rgb kFaceGrey{32, 32, 32};
constexpr Rgb kChronoField{98, 98, 98};
constexpr Rgb kChronoFrame{215, 215, 198};
constexpr Rgb kEngineField{8, 8, 8};
constexpr Rgb kEngineInk{184, 92, 0};

// A .bmp file as stored: the header fields the format depends on, the palette, and the pixels
// as palette indices, top row first whatever the stored order.
struct Bmp {
  std::string error;  // why the file could not be read; empty when it was
  // The length really read, kept apart from file_size, which is what the header claims; the format
  // test compares the two.
  std::uint64_t bytes = 0;
  std::uint32_t file_size = 0, pixel_offset = 0, header_size = 0, compression = 0;
  std::uint32_t image_size = 0, colours_used = 0;
  std::int32_t width = 0, height = 0;  // height as stored: positive means bottom-up
  std::uint16_t planes = 0, bits = 0;
  // After a successful read this holds 256 entries, whatever the header declares, so that any byte
  // in `index` can be looked up.
  std::vector<Rgb> palette;
  // Width times rows bytes, without the padding that ends the stored rows.
  std::vector<std::uint8_t> index;

  int rows() const { return height < 0 ? -height : height; }
  // Looks the pixel's index up in the palette: with a width of 10, (3, 2) is index[23]. Nothing is
  // range-checked: x and y must lie inside the image, as x == width would give the first pixel of
  // the next row, and the bitmap must have been read without error.
  Rgb at(int x, int y) const {
    return palette[index[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]];
  }
};

// Reads n bytes at `at` as a little-endian number, n being at most 4. It starts from the last
// byte, the most significant: FC 01 00 00 gives 0x1FC, 508. The caller must make sure that the
// bytes exist.
std::uint32_t le(const std::vector<std::uint8_t>& d, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | d[at + i];
  return v;
}

// Failure is reported through `error`, not thrown; the palette and the pixels are then empty, so
// callers must look at `error` before they call at().
Bmp read_bmp(const std::string& path) {
  Bmp bmp;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first argument keep this from being parsed as a function
  // declaration. A file that did not open yields an empty vector.
  const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  bmp.bytes = d.size();
  // 54 bytes are the 14-byte file header and a 40-byte info header. The size is tested before the
  // signature bytes are touched, and it covers every header field read below, the last of which
  // ends at byte 50.
  if (!in.is_open() || d.size() < 54 || d[0] != 'B' || d[1] != 'M') {
    bmp.error = "not a .bmp file";
    return bmp;
  }
  bmp.file_size = le(d, 2, 4);
  bmp.pixel_offset = le(d, 10, 4);
  bmp.header_size = le(d, 14, 4);
  bmp.width = static_cast<std::int32_t>(le(d, 18, 4));
  // The cast brings the sign back: a top-down file stores its height as a negative number, which
  // le() returns as a large unsigned one.
  bmp.height = static_cast<std::int32_t>(le(d, 22, 4));
  bmp.planes = static_cast<std::uint16_t>(le(d, 26, 2));
  bmp.bits = static_cast<std::uint16_t>(le(d, 28, 2));
  bmp.compression = le(d, 30, 4);
  bmp.image_size = le(d, 34, 4);
  bmp.colours_used = le(d, 46, 4);
  // Only what this reader can take apart; the format tests then check the values themselves.
  const std::size_t palette_at = 14 + static_cast<std::size_t>(bmp.header_size);
  // In an 8-bit file a colour count of 0 stands for the full 256.
  const std::size_t entries = bmp.colours_used == 0 ? 256 : bmp.colours_used;
  // Stored rows are padded to a multiple of four bytes: a width of 9 or 10 takes 12, 390 takes
  // 392, and 508 needs no padding.
  const std::size_t stride = (static_cast<std::size_t>(bmp.width) + 3) & ~std::size_t{3};
  // The loops below index `d` without further checks and rely on this test: the palette must end
  // before the pixels start, and the last stored row must end inside the file. The limits on width
  // and rows also keep the products small.
  if (bmp.bits != 8 || bmp.width <= 0 || bmp.width > 4096 || bmp.rows() > 4096 || entries > 256 ||
      palette_at + 4 * entries > bmp.pixel_offset ||
      bmp.pixel_offset + stride * bmp.rows() > d.size()) {
    bmp.error = "header describes no 8-bit image this file holds";
    return bmp;
  }
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t p = palette_at + 4 * i;  // blue, green, red, reserved
    bmp.palette.push_back({d[p + 2], d[p + 1], d[p]});
  }
  // A palette with fewer entries is filled up with black, so a pixel that uses an undeclared index
  // reads as black and not past the end of the vector.
  bmp.palette.resize(256);
  for (int y = 0; y < bmp.rows(); ++y) {
    // Turns a row counted from the top into its place in the file. In a bottom-up image of 85
    // rows, y = 0 is stored row 84 and y = 84 is stored row 0.
    const int stored = bmp.height > 0 ? bmp.rows() - 1 - y : y;
    const auto row = d.begin() + static_cast<std::ptrdiff_t>(bmp.pixel_offset + stride * stored);
    // Copies `width` bytes of the stride and so drops the padding; at() depends on rows that
    // follow each other without gaps.
    bmp.index.insert(bmp.index.end(), row, row + bmp.width);
  }
  return bmp;
}

std::string path_of(const std::string& module, const std::string& id) {
  return std::string(ARTWORK_DIR) + "/" + module + ".bitmaps/" + id + ".bmp";
}

// Each file is read once for all tests.
const Bmp& bitmap(const std::string& module, const std::string& id) {
  // References into a std::map stay valid when entries are added, so a test may hold one bitmap
  // while it loads others. A failed read is cached too, with its error.
  static std::map<std::string, Bmp> cache;
  const std::string path = path_of(module, id);
  auto found = cache.find(path);
  // Looked up first because emplace evaluates its arguments even when the key exists, which would
  // read the file again on each call.
  if (found == cache.end()) found = cache.emplace(path, read_bmp(path)).first;
  return found->second;
}

// Loads a bitmap for a test, failing it (and the rest of that test) if it cannot be read.
#define LOAD_BITMAP(var, module, id)   \
  const Bmp& var = bitmap(module, id); \
  ASSERT_TRUE(var.error.empty()) << path_of(module, id) << ": " << var.error;

struct Rect {
  int x0, y0, x1, y1;  // both ends included
  // Since both ends count, a rectangle is x1 - x0 + 1 wide: {482, 70, 505, 79} is 24 by 10.
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// ---- 2. Which bitmaps, and their format --------------------------------------------------------

struct BitmapCase {
  const char* module;
  // The identifier's hexadecimal digits as text, without 0x: they serve as the file's base name,
  // and the traces put the 0x in front.
  const char* id;
  int width;
  int height;
};

// Both the file-list test and the format test run on this table. A bitmap added to a module needs
// a row here, or its file counts as unexpected in the first and goes unmeasured in the second.
constexpr BitmapCase kBitmaps[] = {
    {"corvane", "1000", 508, 85},  {"corvane", "1100", 508, 85}, {"corvane", "1200", 508, 85},
    {"corvane", "1300", 508, 85},  {"corvane", "1400", 508, 85}, {"corvane", "2000", 10, 12},
    {"corvane", "2001", 10, 12},   {"corvane", "2100", 10, 12},  {"corvane", "2101", 10, 12},
    {"corvane", "2200", 9, 9},     {"corvane", "2300", 44, 12},  {"tessory", "1000", 60, 24},
    {"brindel", "1000", 390, 156},
};

// Beside the bitmaps, the resource script that embeds them and the header that names them.
TEST(ArtworkFiles, EachModuleGetsExactlyItsBitmaps) {
  for (const char* module : {"corvane", "tessory", "brindel"}) {
    SCOPED_TRACE(module);
    std::set<std::string> expected = {std::string(module) + ".rc",
                                      std::string(module) + "_bitmaps.h"};
    std::set<std::string> found;
    for (const BitmapCase& c : kBitmaps)
      if (std::string(c.module) == module) expected.insert(std::string(c.id) + ".bmp");
    const std::filesystem::path dir = std::string(ARTWORK_DIR) + "/" + module + ".bitmaps";
    // Stops here if the folder is missing, because directory_iterator would throw on it.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      found.insert(entry.path().filename().string());
    // Comparing whole sets catches both directions: a file that is missing and a file that should
    // not be there, such as one left by an earlier build.
    EXPECT_EQ(found, expected);
  }
}

TEST(ArtworkFormat, EveryBitmapIsAn8BitUncompressedBottomUpDibWith256Colours) {
  for (const BitmapCase& c : kBitmaps) {
    SCOPED_TRACE(std::string(c.module) + " 0x" + c.id);
    const Bmp& bmp = bitmap(c.module, c.id);
    ASSERT_TRUE(bmp.error.empty()) << bmp.error;
    // Worked out from the expected width, not from the file's own, so that a wrong width cannot
    // confirm itself. For a 10x12 icon the stride is 12, the image size 144, the pixel offset 1078
    // and the file size 1222.
    const std::uint32_t stride = (static_cast<std::uint32_t>(c.width) + 3) & ~3u;
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height);  // positive: stored bottom-up
    EXPECT_EQ(bmp.header_size, 40u);
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bits, 8);
    EXPECT_EQ(bmp.compression, 0u);  // BI_RGB
    EXPECT_EQ(bmp.colours_used, 256u);
    EXPECT_EQ(bmp.pixel_offset, 14u + 40u + 256u * 4u);
    EXPECT_EQ(bmp.image_size, stride * static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(bmp.file_size, bmp.pixel_offset + stride * static_cast<std::uint32_t>(c.height));
    // The header's claim against the real length: neither a truncated file nor one with trailing
    // bytes passes.
    EXPECT_EQ(bmp.bytes, bmp.file_size);
  }
}

// ---- 3. Colours at points that matter ----------------------------------------------------------

struct PixelCase {
  const char* module;
  const char* id;
  // Counted from the top left corner, as Bmp::at() takes them. The point must lie inside the
  // bitmap named in the same row, since at() does not check it.
  int x;
  int y;
  Rgb colour;
  const char* what;
};

// The grid: column 1 at x = 4, row 1 at y = 4, boxes' interiors 44x12 from those points.
constexpr PixelCase kPixels[] = {
    {"corvane", "1000", 0, 0, kLightGrey, "frame, top left corner"},
    {"corvane", "1000", 507, 84, kLightGrey, "frame, bottom right corner"},
    {"corvane", "1000", 250, 0, kLightGrey, "frame, top edge"},
    {"corvane", "1000", 0, 42, kLightGrey, "frame, left edge"},
    {"corvane", "1000", 1, 1, kPanelGrey, "panel just inside the frame"},
    {"corvane", "1000", 3, 3, kLightGrey, "outline, top left of column 1 row 1"},
    {"corvane", "1000", 48, 15, kLightGrey, "outline, right of column 1 row 1"},
    {"corvane", "1000", 20, 16, kLightGrey, "outline shared by rows 1 and 2"},
    {"corvane", "1000", 480, 81, kLightGrey, "outline, bottom right of column 7 row 6"},
    {"corvane", "1000", 4, 4, kBoxGrey, "interior, top left pixel at the grid position"},
    {"corvane", "1000", 47, 15, kBoxGrey, "interior, bottom right of column 1 row 1"},
    {"corvane", "1000", 479, 80, kBoxGrey, "interior of the empty-label box, column 7 row 6"},
    {"corvane", "1000", 74, 40, kPanelGrey, "panel between columns 1 and 2"},
    {"corvane", "1000", 250, 82, kPanelGrey, "panel below row 6"},
    {"corvane", "1000", 482, 70, kGreen, "US tag, top left"},
    {"corvane", "1000", 505, 79, kGreen, "US tag, bottom right (24 wide, 10 high)"},
    {"corvane", "1000", 506, 75, kPanelGrey, "right of the US tag"},
    {"corvane", "1100", 482, 70, kYellow, "metric tag, top left"},
    {"corvane", "1100", 505, 79, kYellow, "metric tag, bottom right (24 wide)"},
    {"corvane", "1200", 4, 4, kBlack, "British interiors are black"},
    {"corvane", "1200", 479, 80, kBlack, "British interiors are black, column 7 row 6"},
    {"corvane", "1200", 500, 79, kBlue, "British tag, bottom right (19 wide)"},
    {"corvane", "1200", 501, 75, kPanelGrey, "right of the British tag"},
    {"corvane", "1300", 503, 79, kRed, "Russian tag, bottom right (22 wide)"},
    {"corvane", "1300", 504, 75, kPanelGrey, "right of the Russian tag"},
    {"corvane", "1400", 0, 0, kWhite, "US Navy frame is white"},
    {"corvane", "1400", 3, 3, kWhite, "US Navy outlines are white"},
    {"corvane", "1400", 4, 4, kBoxGrey, "US Navy interior"},
    {"corvane", "1400", 505, 79, kBlue, "US Navy tag, bottom right (24 wide)"},
    {"corvane", "2000", 0, 0, kGreen, "play square"},
    {"corvane", "2000", 2, 2, kDarkGreen, "play triangle, top of its left edge"},
    {"corvane", "2000", 7, 5, kDarkGreen, "play triangle, tip"},
    {"corvane", "2001", 9, 11, kRed, "play square, not recording"},
    {"corvane", "2001", 2, 9, kDarkRed, "play triangle, not recording"},
    {"corvane", "2100", 0, 0, kGreen, "pause square"},
    {"corvane", "2100", 3, 9, kDarkGreen, "pause, left bar"},
    {"corvane", "2101", 6, 2, kDarkRed, "pause, right bar, not logging"},
    {"corvane", "2200", 0, 0, kStallGrey, "stall dot, corner"},
    {"corvane", "2200", 4, 4, kRed, "stall dot, centre"},
    {"corvane", "2300", 0, 0, kFaceGrey, "single readout face"},
    {"tessory", "1000", 0, 0, kChronoFrame, "chronometer frame"},
    {"tessory", "1000", 1, 1, kChronoField, "chronometer field"},
    {"brindel", "1000", 0, 0, kEngineField, "engine display field"},
    {"brindel", "1000", 82, 29, kEngineInk, "first rule, top"},
    {"brindel", "1000", 267, 126, kEngineInk, "last rule, bottom"},
};

TEST(ArtworkColours, PixelsThatMatterHaveTheirColours) {
  for (const PixelCase& c : kPixels) {
    SCOPED_TRACE(std::string(c.module) + " 0x" + c.id + " (" + std::to_string(c.x) + "," +
                 std::to_string(c.y) + "): " + c.what);
    LOAD_BITMAP(bmp, c.module, c.id);
    EXPECT_EQ(bmp.at(c.x, c.y), c.colour);
  }
}

// ---- 4. corvane panels -------------------------------------------------------------------------

constexpr int kColumns[] = {4, 76, 148, 220, 292, 364, 436};
// Rows are 13 apart and interiors 12 high, so neighbours share an outline: row 1's bottom outline
// and row 2's top one are both y = 16. Columns are 72 apart, which leaves room for a label between
// boxes 44 wide.
constexpr int kRows[] = {4, 17, 30, 43, 56, 69};
// Column 7's box ends with its outline at x = 480, so the tag starts after one column of panel, at
// 481. Its widest form, 24, reaches x = 505, short of the frame at 507.
constexpr int kTagX = 482, kTagY = 70, kTagHeight = 10;

struct PanelCase {
  const char* id;
  Rgb frame;     // edges, outlines and labels
  Rgb interior;  // box interiors
  Rgb tag_ink;
  Rgb tag_paper;
  int tag_width;
};

// In the last three panels the tag's ink is also the frame colour, which is the colour of the
// labels. A search for label ink near the tag must therefore leave the tag out.
constexpr PanelCase kPanels[] = {
    {"1000", kLightGrey, kBoxGrey, kBoxGrey, kGreen, 24},
    {"1100", kLightGrey, kBoxGrey, kBoxGrey, kYellow, 24},
    {"1200", kLightGrey, kBlack, kLightGrey, kBlue, 19},
    {"1300", kLightGrey, kBoxGrey, kLightGrey, kRed, 22},
    {"1400", kWhite, kBoxGrey, kWhite, kBlue, 24},
};

// Box at a grid position with its outline; the label space right of it: two pixels clear of
// the outline, up to the next column's outline, on the rows of the box's interior.
Rect outlined_box(int col, int row) {
  // Columns and rows count from 0 here, while the traces and comments count from 1. Box (0, 0)
  // gives {3, 3, 48, 16}: the interior from 4 to 47 and 4 to 15, with one pixel of outline around
  // it.
  return {kColumns[col] - 1, kRows[row] - 1, kColumns[col] + 44, kRows[row] + 12};
}
Rect label_space(int col, int row) {
  // For (0, 0) this is {51, 4, 74, 15}: the outline stands at x = 48, 49 and 50 stay clear, and
  // the next column's outline is at 75. For the last column it ends at 506, just inside the frame.
  return {kColumns[col] + 47, kRows[row], kColumns[col] + 70, kRows[row] + 11};
}
bool has_no_label(int col, int row) {  // the row counter, a unit-lettered reading, the tag's box
  return (col == 0 && row == 0) || (col == 4 && row == 5) || (col == 6 && row == 5);
}

TEST(CorvanePanels, FortyTwoBoxesWithOutlinesAndInteriors) {
  for (const PanelCase& p : kPanels) {
    LOAD_BITMAP(bmp, "corvane", p.id);
    for (int row = 0; row < 6; ++row) {
      for (int col = 0; col < 7; ++col) {
        SCOPED_TRACE("0x" + std::string(p.id) + " column " + std::to_string(col + 1) + " row " +
                     std::to_string(row + 1));
        const Rect box = outlined_box(col, row);
        // Wrong pixels are counted and checked once per box; a box has 46 by 14, or 644, pixels,
        // and a message for each would bury the result.
        int wrong = 0;
        for (int y = box.y0; y <= box.y1; ++y)
          for (int x = box.x0; x <= box.x1; ++x) {
            const bool outline = x == box.x0 || x == box.x1 || y == box.y0 || y == box.y1;
            wrong += bmp.at(x, y) != (outline ? p.frame : p.interior);
          }
        EXPECT_EQ(wrong, 0) << "pixels off the outline or interior colour";
      }
    }
  }
}

TEST(CorvanePanels, NothingButFrameBoxesLabelsAndTagOnThePanelColour) {
  for (const PanelCase& p : kPanels) {
    SCOPED_TRACE("0x" + std::string(p.id));
    LOAD_BITMAP(bmp, "corvane", p.id);
    const Rect tag{kTagX, kTagY, kTagX + p.tag_width - 1, kTagY + kTagHeight - 1};
    int wrong_edge = 0, wrong_panel = 0, wrong_label_space = 0;
    for (int y = 0; y < 85; ++y) {
      for (int x = 0; x < 508; ++x) {
        const Rgb c = bmp.at(x, y);
        // The image's edge is settled first; the remaining pixels are then sorted into box or tag,
        // label space, and plain panel, in that order.
        if (x == 0 || y == 0 || x == 507 || y == 84) {
          wrong_edge += c != p.frame;
          continue;
        }
        bool in_box = false, in_label = false;
        for (int row = 0; row < 6; ++row)
          for (int col = 0; col < 7; ++col) {
            // Gathered over all boxes with |=, because a pixel on a shared outline belongs to two
            // of them.
            in_box |= outlined_box(col, row).contains(x, y);
            // A position without a label does not count as label space, so ink found there falls
            // through to the panel check and fails it.
            in_label |= label_space(col, row).contains(x, y) && !has_no_label(col, row);
          }
        if (in_box || tag.contains(x, y)) continue;  // checked elsewhere
        if (in_label)
          wrong_label_space += c != kPanelGrey && c != p.frame;
        else
          wrong_panel += c != kPanelGrey;
      }
    }
    EXPECT_EQ(wrong_edge, 0) << "edge pixels not in the frame colour";
    EXPECT_EQ(wrong_label_space, 0) << "label pixels neither ink nor panel colour";
    EXPECT_EQ(wrong_panel, 0) << "pixels outside boxes, labels and tag not in the panel colour";
  }
}

// Where a colour is drawn within a rectangle, leaving out another one.
struct Ink {
  // The bounds start inside out so that the first pixel found sets all four; 9999 lies beyond the
  // 4096 that read_bmp accepts. While count is 0 they describe nothing, so check count before
  // doing sums with them.
  int count = 0, x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
};

// Returns how many pixels of `r` have the colour `ink`, and the smallest rectangle around them,
// both ends included. The default `except` lies at -1, where no pixel is, so it leaves nothing
// out. `r` must lie inside the bitmap.
Ink ink_in(const Bmp& bmp, const Rect& r, const Rgb& ink, const Rect& except = {-1, -1, -1, -1}) {
  Ink found;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (bmp.at(x, y) == ink && !except.contains(x, y)) {
        ++found.count;
        found.x0 = std::min(found.x0, x), found.x1 = std::max(found.x1, x);
        found.y0 = std::min(found.y0, y), found.y1 = std::max(found.y1, y);
      }
  return found;
}

TEST(CorvanePanels, LabelsSitRightOfTheirBoxesExceptWhereThereIsNone) {
  for (const PanelCase& p : kPanels) {
    LOAD_BITMAP(bmp, "corvane", p.id);
    // The unit tag stands in column 7 row 6's label space; its text is not a label.
    const Rect tag{kTagX, kTagY, kTagX + p.tag_width - 1, kTagY + kTagHeight - 1};
    for (int row = 0; row < 6; ++row) {
      for (int col = 0; col < 7; ++col) {
        SCOPED_TRACE("0x" + std::string(p.id) + " column " + std::to_string(col + 1) + " row " +
                     std::to_string(row + 1));
        // Column 7 row 6's label space, x from 483 to 506, overlaps the tag. Without the
        // exception, the tag's text would count as a label on the panels where its ink is the
        // frame colour.
        const Ink ink = ink_in(bmp, label_space(col, row), p.frame, tag);
        if (has_no_label(col, row)) {
          EXPECT_EQ(ink.count, 0) << "this position has no label";
          continue;
        }
        ASSERT_GT(ink.count, 0) << "label missing";
        // A couple of pixels right of the box: two or three blank columns after the outline.
        EXPECT_GE(ink.x0, kColumns[col] + 47);
        // In column 1 the ink may thus start at x = 51 or 52. Ink closer to the box lies outside
        // label_space(), where the test for nothing else on the panel counts it as wrong.
        EXPECT_LE(ink.x0, kColumns[col] + 48);
        // About 8 pixels high.
        EXPECT_GE(ink.y1 - ink.y0 + 1, 7);
        EXPECT_LE(ink.y1 - ink.y0 + 1, 9);
      }
    }
  }
}

// The stall icon, 9x9 at (201,70), covers the middle of the AoA label at column 3 row 6.
TEST(CorvanePanels, StallIconCoversTheMiddleOfTheAngleOfAttackLabel) {
  for (const PanelCase& p : kPanels) {
    SCOPED_TRACE("0x" + std::string(p.id));
    LOAD_BITMAP(bmp, "corvane", p.id);
    const Ink ink = ink_in(bmp, label_space(2, 5), p.frame);
    ASSERT_GT(ink.count, 0);
    // The middle of the ink's extent, rounded down: ink from 196 to 213 gives 204. It must fall in
    // the icon's columns, 201 to 209; the label may stick out on both sides, but its height has to
    // fit the icon's rows, 70 to 78.
    const int middle = (ink.x0 + ink.x1) / 2;
    EXPECT_GE(middle, 201);
    EXPECT_LE(middle, 209);
    EXPECT_GE(ink.y0, 70);
    EXPECT_LE(ink.y1, 78);
  }
}

TEST(CorvanePanels, UnitTagIsFilledAndItsTextCentred) {
  for (const PanelCase& p : kPanels) {
    SCOPED_TRACE("0x" + std::string(p.id));
    LOAD_BITMAP(bmp, "corvane", p.id);
    const Rect tag{kTagX, kTagY, kTagX + p.tag_width - 1, kTagY + kTagHeight - 1};
    int foreign = 0;
    for (int y = tag.y0; y <= tag.y1; ++y)
      for (int x = tag.x0; x <= tag.x1; ++x)
        foreign += bmp.at(x, y) != p.tag_paper && bmp.at(x, y) != p.tag_ink;
    EXPECT_EQ(foreign, 0) << "tag pixels neither tag colour nor text colour";
    // The count above would also accept a tag filled with the text's colour; two opposite corners
    // settle which of the two colours is the background.
    for (const auto& corner : {std::pair{tag.x0, tag.y0}, std::pair{tag.x1, tag.y1}})
      EXPECT_EQ(bmp.at(corner.first, corner.second), p.tag_paper);
    // Just outside: the gap after column 7's box, the panel right of the tag, the rows above and
    // below it.
    EXPECT_EQ(bmp.at(tag.x0 - 1, tag.y0), kPanelGrey);
    // For a 24-wide tag this is x = 506, for the 19-wide one 501, so a tag drawn wider than its
    // row in kPanels says is noticed here.
    EXPECT_EQ(bmp.at(tag.x1 + 1, tag.y1), kPanelGrey);
    EXPECT_EQ(bmp.at(tag.x0 + 5, tag.y0 - 1), kPanelGrey);
    EXPECT_EQ(bmp.at(tag.x0 + 5, tag.y1 + 1), kPanelGrey);

    const Ink text = ink_in(bmp, tag, p.tag_ink);
    ASSERT_GT(text.count, 0) << "tag has no text";
    // Blank columns on each side of the text, and below the blank rows above and under it. Text
    // that covers the tag's columns 3 to 20 of 24 leaves 3 on the left and 3 on the right.
    const int left = text.x0 - tag.x0, right = tag.x1 - text.x1;
    const int top = text.y0 - tag.y0, bottom = tag.y1 - text.y1;
    EXPECT_GE(std::min(left, right), 1) << "text touches the tag's side";
    // One pixel of difference is allowed because an odd remainder cannot be halved: text 14 wide
    // in a 19-wide tag leaves 5, split into 2 and 3.
    EXPECT_LE(std::abs(left - right), 1) << "text not centred across the tag";
    EXPECT_GE(std::min(top, bottom), 1) << "text touches the tag's top or bottom";
    EXPECT_LE(std::abs(top - bottom), 1) << "text not centred down the tag";
  }
}

// ---- 5. corvane icons --------------------------------------------------------------------------

struct IconCase {
  const char* id;
  Rgb square;
  Rgb mark;
};

// Right-pointing triangle in columns 2-7, rows 2-9: a flat left edge at column 2, each row a run
// from there, the rows mirrored about the middle and growing towards it, the tip at column 7.
TEST(CorvaneIcons, PlayIconsShowARightPointingTriangle) {
  for (const IconCase& c :
       {IconCase{"2000", kGreen, kDarkGreen}, IconCase{"2001", kRed, kDarkRed}}) {
    SCOPED_TRACE("0x" + std::string(c.id));
    LOAD_BITMAP(bmp, "corvane", c.id);
    // Mark pixels met so far in each row. Read from left to right, a row without gaps has its next
    // mark at 2 + run[y]; with marks at columns 2 and 4, the second is expected at 3 and fails.
    std::vector<int> run(12, 0);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 10; ++x) {
        const Rgb colour = bmp.at(x, y);
        ASSERT_TRUE(colour == c.square || colour == c.mark) << "(" << x << "," << y << ")";
        if (colour == c.mark) {
          EXPECT_TRUE(x >= 2 && x <= 7 && y >= 2 && y <= 9) << "(" << x << "," << y << ")";
          EXPECT_EQ(x, 2 + run[y]) << "row " << y << " is not one run from column 2";
          ++run[y];
        }
      }
    }
    for (int y = 2; y <= 9; ++y) {
      EXPECT_GE(run[y], 1) << "row " << y;
      // Rows 2 and 9, 3 and 8, 4 and 7, and 5 and 6 are the mirrored pairs; their numbers add up
      // to 11.
      EXPECT_EQ(run[y], run[11 - y]) << "rows " << y << " and " << 11 - y << " differ";
    }
    // Strict growth from row 2 to row 5 is enough: the mirroring checked above carries it over to
    // the lower half.
    for (int y = 2; y < 5; ++y) EXPECT_LT(run[y], run[y + 1]) << "row " << y;
    EXPECT_EQ(run[5], 6) << "the tip reaches column 7";
    EXPECT_LT(run[2], 6) << "a rectangle, not a triangle";
  }
}

TEST(CorvaneIcons, PauseIconsShowTwoBarsTwoPixelsWide) {
  for (const IconCase& c :
       {IconCase{"2100", kGreen, kDarkGreen}, IconCase{"2101", kRed, kDarkRed}}) {
    SCOPED_TRACE("0x" + std::string(c.id));
    LOAD_BITMAP(bmp, "corvane", c.id);
    int wrong = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 10; ++x) {
        // Two bars of 2 by 8 pixels, 32 marked pixels of the icon's 120; the columns between them
        // must show the square's colour.
        const bool bar = (x == 2 || x == 3 || x == 6 || x == 7) && y >= 2 && y <= 9;
        wrong += bmp.at(x, y) != (bar ? c.mark : c.square);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Red square whose corner pixel and its neighbour along each edge are grey, three per corner.
TEST(CorvaneIcons, StallDotHasThreeGreyPixelsAtEachCorner) {
  LOAD_BITMAP(bmp, "corvane", "2200");
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool edge_x = x == 0 || x == 8, edge_y = y == 0 || y == 8;
      const bool near_x = x <= 1 || x >= 7, near_y = y <= 1 || y >= 7;
      // At the top left, (0,0), (1,0) and (0,1) are grey, while (1,1) touches no edge and stays
      // red. The same holds at the other corners, which makes 12 grey pixels of 81.
      const bool grey = (edge_x && edge_y) || (edge_x && near_y) || (edge_y && near_x);
      EXPECT_EQ(bmp.at(x, y), grey ? kStallGrey : kRed) << "(" << x << "," << y << ")";
    }
}

// ---- 6. Flat faces -----------------------------------------------------------------------------

struct FaceCase {
  const char* module;
  const char* id;
  // A uniform face gives the same colour for frame and field, so one check serves both kinds.
  Rgb frame;  // one-pixel frame along the edges
  Rgb field;  // everything inside it
};

TEST(Faces, FramedOrUniformFacesHaveNothingElse) {
  for (const FaceCase& c : {FaceCase{"tessory", "1000", kChronoFrame, kChronoField},
                            FaceCase{"corvane", "2300", kFaceGrey, kFaceGrey}}) {
    SCOPED_TRACE(std::string(c.module) + " 0x" + c.id);
    LOAD_BITMAP(bmp, c.module, c.id);
    int wrong = 0;
    for (int y = 0; y < bmp.rows(); ++y)
      for (int x = 0; x < bmp.width; ++x) {
        const bool edge = x == 0 || y == 0 || x == bmp.width - 1 || y == bmp.rows() - 1;
        wrong += bmp.at(x, y) != (edge ? c.frame : c.field);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// ---- 7. brindel's labels and rules -------------------------------------------------------------

struct EngineLabel {
  // Used for its length as well as for the trace: the number of characters is the number of
  // separate ink runs expected.
  const char* text;
  Rect box;  // where the label's ink spans, exactly
};

constexpr EngineLabel kEngineLabels[] = {
    {"N1%", {18, 28, 75, 47}},    {"N2%", {90, 28, 147, 47}},     {"FF-lb", {162, 28, 259, 47}},
    {"Fuel", {284, 28, 359, 47}}, {"Hours", {275, 89, 371, 107}},
};

// Each rule is 2 pixels wide and 98 high, and none of them meets a label's box.
constexpr Rect kEngineRules[] = {{82, 29, 83, 126}, {154, 29, 155, 126}, {266, 29, 267, 126}};

TEST(EngineDisplay, InkOnlyInTheLabelBoxesAndRules) {
  LOAD_BITMAP(bmp, "brindel", "1000");
  int wrong = 0;
  for (int y = 0; y < 156; ++y)
    for (int x = 0; x < 390; ++x) {
      const Rgb c = bmp.at(x, y);
      bool rule = false, label = false;
      for (const Rect& r : kEngineRules) rule |= r.contains(x, y);
      for (const EngineLabel& l : kEngineLabels) label |= l.box.contains(x, y);
      if (rule)
        wrong += c != kEngineInk;
      else if (label)
        wrong += c != kEngineInk && c != kEngineField;
      else
        wrong += c != kEngineField;
    }
  EXPECT_EQ(wrong, 0) << "pixels off the field, rules and labels";
}

TEST(EngineDisplay, EachLabelSpansItsBoxWithOneInkRunPerCharacter) {
  LOAD_BITMAP(bmp, "brindel", "1000");
  for (const EngineLabel& l : kEngineLabels) {
    SCOPED_TRACE(l.text);
    // The box is both the area searched and the extent expected. Ink that spills over it is not
    // seen here, but the test before this one counts it as wrong.
    const Ink ink = ink_in(bmp, l.box, kEngineInk);
    EXPECT_EQ(ink.x0, l.box.x0);
    EXPECT_EQ(ink.x1, l.box.x1);
    EXPECT_EQ(ink.y0, l.box.y0);
    EXPECT_EQ(ink.y1, l.box.y1);
    // Letters stand apart: the inked columns form one run per character.
    int runs = 0;
    bool inked_before = false;
    for (int x = l.box.x0; x <= l.box.x1; ++x) {
      bool inked = false;
      for (int y = l.box.y0; y <= l.box.y1; ++y) inked |= bmp.at(x, y) == kEngineInk;
      // Counts the steps from a blank column to an inked one. "N1%" must give 3: two letters that
      // touch would lower the count, and a character with a blank column inside it would raise it.
      runs += inked && !inked_before;
      inked_before = inked;
    }
    EXPECT_EQ(runs, static_cast<int>(std::string(l.text).size()));
  }
}

// ---- 8. Descriptions artgen refuses -------------------------------------------------------------

// artgen, built into the build folder beside the bitmap folders.
const std::string kArtgen = std::string(ARTWORK_DIR) + "/artgen";

// Every bitmap's name and identifier name it once, in the module's code and its resource script:
// a description that would give two bitmaps one constant or one resource fails the build, with
// the line, before anything is written.
TEST(Artgen, RefusesANameOrIdentifierGivenTwice) {
  const std::string kFirst =
      "colour black RGB(0,0,0)\n"
      "bitmap face 0x1000 2x2\n"
      "  palette black\n"
      "  fill black\n"
      "end\n";
  const struct {
    const char* what;
    std::string second_head;
    std::string message;
  } cases[] = {
      {"a name twice", "bitmap face 0x1001 2x2",
       "test.art:6: expected a new bitmap name, but `face` is already defined on line 2"},
      {"an identifier twice", "bitmap other-face 0x1000 2x2",
       "test.art:6: expected a new identifier, but 0x1000 is already defined on line 2"},
      {"a name whose constant another could give", "bitmap face-2 0x1001 2x2",
       "test.art:6: expected a bitmap name of lower-case words joined by `-`, such as us-panel, "
       "got `face-2`"},
      {"a head without a name", "bitmap 0x1001 2x2", "test.art:6: expected `bitmap NAME ID WxH`"},
  };
  // Checked first so that a missing program is reported as such, not as a wrong exit status in
  // each case.
  ASSERT_TRUE(std::filesystem::exists(kArtgen)) << kArtgen;
  // mkdtemp needs the six X at the end and overwrites them with the name it chose, so this string
  // must be writable, and `folder` is taken from it only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "artgen-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the check at the end of the loop about this case alone; removing a folder that does
    // not exist is no error.
    std::filesystem::remove_all(folder / "out");
    {
      // The block closes the stream, and so writes the text to disk, before artgen is started on
      // the file.
      std::ofstream description(folder / "test.art", std::ios::binary | std::ios::trunc);
      description << kFirst << c.second_head << "\n  palette black\n  fill black\nend\n";
    }
    // Running inside the folder makes the messages begin with plain `test.art`. As the program is
    // started after the cd, its path, and so ARTWORK_DIR, has to be absolute.
    const std::string command =
        "cd '" + folder.string() + "' && '" + kArtgen + "' test.art out 2>message.txt";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. WEXITSTATUS means something only after
    // a normal exit, so a crash does not count as a refusal, and neither does the shell's 127 for
    // a command it cannot find.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command << ": " << status;
    std::ifstream message_file(folder / "message.txt");
    std::string message;
    // Only the first line is compared, and in full; if nothing was written, the string stays empty
    // and the comparison fails.
    std::getline(message_file, message);
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(std::filesystem::exists(folder / "out")) << "nothing is written";
  }
  // The checks inside the loop do not leave the test when they fail, so the folder is removed
  // after a failed case too.
  std::filesystem::remove_all(folder);
}

}  // namespace
