// The shipped corvane.gau beyond what every deliverable is checked for: its bitmaps at sampled
// pixels (boxes, frame, unit tag, icons), its size, and a host process killed while recording.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/modules/bitmap.h"
#include "pe_image.h"
#include "recorder/log_format.h"
#include "support/module_path.h"

namespace {

constexpr std::uint32_t rgb(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

// Binary mode keeps "\r\n" and byte offsets as they are on disk. A file that cannot be opened
// gives an empty string, which the polling in the kill test relies on while the log does not exist
// yet.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class CorvaneShipped : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can take image_ as filled.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(read_pe_image(module_path("corvane.gau"), image_, error)) << error;
  }
  // The bitmap resource id as the shipped file carries it.
  bool bitmap(std::uint32_t id, gaugehost::Bitmap& out) {
    // False means either that no bitmap has this id or that its data did not parse; the parser's
    // error text is dropped.
    for (const PeBitmap& b : image_.bitmaps) {
      std::string error;
      if (b.id == id) return gaugehost::parse_dib(b.dib.data(), b.dib.size(), out, error);
    }
    return false;
  }
  PeImage image_;
};

// Each panel background: the light-grey frame (white on the US Navy panel), the panel grey, a
// box for each of the 42 grid positions with its outline in the frame colour, and the unit tag's
// colour at (482,70), 24 pixels wide but for the British (19) and Russian (22) tags.
TEST_F(CorvaneShipped, PanelBackgroundsAtSampledPixels) {
  const struct {
    std::uint32_t id;
    std::uint32_t frame, interior, tag;
    int tag_width;
  } panels[] = {
      {0x1000, rgb(239, 239, 239), rgb(33, 33, 33), rgb(0, 255, 0), 24},
      {0x1100, rgb(239, 239, 239), rgb(33, 33, 33), rgb(255, 255, 0), 24},
      {0x1200, rgb(239, 239, 239), rgb(0, 0, 0), rgb(0, 0, 255), 19},
      {0x1300, rgb(239, 239, 239), rgb(33, 33, 33), rgb(255, 0, 0), 22},
      {0x1400, rgb(255, 255, 255), rgb(33, 33, 33), rgb(0, 0, 255), 24},
  };
  const std::uint32_t panel_grey = rgb(99, 99, 99);
  for (const auto& p : panels) {
    gaugehost::Bitmap b;
    ASSERT_TRUE(bitmap(p.id, b)) << std::hex << p.id;
    ASSERT_EQ(b.width, 508);
    ASSERT_EQ(b.height, 85);
    SCOPED_TRACE(::testing::Message() << std::hex << "bitmap 0x" << p.id);
    // The four corners of the 508 by 85 bitmap, then one point on the top edge and one on the
    // left.
    for (const auto& [x, y] : {std::pair{0, 0}, {507, 0}, {0, 84}, {507, 84}, {250, 0}, {0, 40}}) {
      EXPECT_EQ(b.rgb(x, y), p.frame) << "frame at " << std::dec << x << "," << y;
    }
    EXPECT_EQ(b.rgb(2, 2), panel_grey);
    EXPECT_EQ(b.rgb(481, 75), panel_grey) << "left of the tag";
    for (int column = 1; column <= 7; ++column) {
      for (int row = 1; row <= 6; ++row) {
        // Boxes are 44 by 12, spaced 72 across and 13 down, so box (7,6) starts at (436,69). The
        // rows share an outline: row 1 covers y 4 to 15, its lower outline is y 16, and row 2
        // starts at y 17.
        const int x = 4 + 72 * (column - 1);
        const int y = 4 + 13 * (row - 1);
        EXPECT_EQ(b.rgb(x, y), p.interior) << std::dec << "box " << column << "," << row;
        // The last pixel inside the box; together with the first one it pins the size, since the
        // two outline samples below lie one pixel further out.
        EXPECT_EQ(b.rgb(x + 43, y + 11), p.interior) << std::dec << "box " << column << "," << row;
        EXPECT_EQ(b.rgb(x - 1, y - 1), p.frame) << std::dec << "outline " << column << "," << row;
        EXPECT_EQ(b.rgb(x + 44, y + 12), p.frame) << std::dec << "outline " << column << "," << row;
      }
    }
    // The tag's corners, last column included: with a width of 19 that is x 500, and the check
    // after the loop wants panel grey at x 501.
    for (const auto& [x, y] : {std::pair{482, 70},
                               {482, 79},
                               {482 + p.tag_width - 1, 70},
                               {482 + p.tag_width - 1, 79}}) {
      EXPECT_EQ(b.rgb(x, y), p.tag) << "tag at " << std::dec << x << "," << y;
    }
    EXPECT_EQ(b.rgb(482 + p.tag_width, 75), panel_grey) << "right of the tag";
  }
}

TEST_F(CorvaneShipped, IconsAndFaceAtSampledPixels) {
  const std::uint32_t green = rgb(0, 255, 0), dark_green = rgb(0, 128, 0);
  const std::uint32_t red = rgb(255, 0, 0), dark_red = rgb(128, 0, 0);
  const std::uint32_t grey = rgb(96, 96, 96), face = rgb(32, 32, 32);
  const struct {
    std::uint32_t id;
    int x, y;
    std::uint32_t colour;
  } samples[] = {
      {0x2000, 0, 0, green},      {0x2000, 9, 11, green},     {0x2000, 2, 5, dark_green},
      {0x2000, 2, 2, dark_green}, {0x2000, 2, 9, dark_green}, {0x2000, 8, 5, green},
      {0x2001, 0, 0, red},        {0x2001, 2, 5, dark_red},   {0x2001, 8, 5, red},
      {0x2100, 0, 0, green},      {0x2100, 2, 2, dark_green}, {0x2100, 3, 9, dark_green},
      {0x2100, 4, 5, green},      {0x2100, 6, 2, dark_green}, {0x2100, 7, 9, dark_green},
      {0x2100, 8, 5, green},      {0x2101, 0, 0, red},        {0x2101, 2, 2, dark_red},
      {0x2101, 5, 5, red},        {0x2101, 7, 9, dark_red},   {0x2200, 0, 0, grey},
      {0x2200, 1, 0, grey},       {0x2200, 0, 1, grey},       {0x2200, 8, 8, grey},
      {0x2200, 7, 8, grey},       {0x2200, 8, 7, grey},       {0x2200, 8, 0, grey},
      {0x2200, 0, 8, grey},       {0x2200, 2, 0, red},        {0x2200, 1, 1, red},
      {0x2200, 4, 4, red},        {0x2300, 0, 0, face},       {0x2300, 43, 11, face},
      {0x2300, 20, 6, face},
  };
  for (const auto& s : samples) {
    gaugehost::Bitmap b;
    ASSERT_TRUE(bitmap(s.id, b)) << std::hex << s.id;
    EXPECT_EQ(b.rgb(s.x, s.y), s.colour)
        << std::hex << "bitmap 0x" << s.id << std::dec << " at " << s.x << "," << s.y;
  }
}

// Code and data, resources excluded, as the sections are loaded: under 64 KiB.
TEST_F(CorvaneShipped, CodeAndDataStayUnder64KiB) {
  const std::string file = read_file(module_path("corvane.gau"));
  // The four bytes at 0x3C are read before anything else is known about the file.
  ASSERT_GT(file.size(), 0x40u);
  // Little-endian reads. The cast to unsigned char keeps bytes from 0x80 up from being
  // sign-extended into the higher bits.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(file[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(file[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t pe = u32(0x3C);
  // The length is given because the signature contains two NULs, at which a plain literal would
  // end.
  ASSERT_EQ(file.compare(pe, 4, std::string("PE\0\0", 4)), 0);
  const std::uint32_t sections = u16(pe + 6);
  // The section table follows the 4-byte signature, the 20-byte file header and the optional
  // header, whose size stands at pe + 20.
  const std::size_t table = pe + 24 + u16(pe + 20);
  std::uint32_t loaded = 0;
  std::ostringstream listing;
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::size_t at = table + 40 * i;
    // Names are padded with NULs to eight bytes; c_str() cuts the padding so that the comparison
    // with ".rsrc" works.
    const std::string name = file.substr(at, 8).c_str();
    // The size in memory, not in the file: zero-filled data counts, alignment padding on disk does
    // not.
    const std::uint32_t size = u32(at + 8);  // VirtualSize
    listing << name << " " << size << "; ";
    if (name != ".rsrc") loaded += size;
  }
  EXPECT_LT(loaded, 64u * 1024) << listing.str();
}

// A host process killed while recording leaves what was written: every row is flushed as it is
// written, so the file holds the first line, the header and whole rows, and no partial line.
TEST_F(CorvaneShipped, KilledHostLeavesEveryRowWhole) {
  // Process id and clock ticks keep parallel and repeated runs out of each other's folder, so no
  // earlier log can be counted.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("corvane-kill-" + std::to_string(GetCurrentProcessId()) + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(folder);
  {
    // The enclosing block closes the stream, so the script is completely written before the host
    // opens it.
    std::ofstream script(folder / "long.scn");
    // The click starts the recording, and the run is long enough that the host should still be
    // busy when it is killed.
    script << "load corvane.gau\n"
              "gauge us\n"
              "set 80 12.5\n"
              "set 73 1000\n"
              "click 55 9\n"
              "ramp 80 0 900 100000000\n"
              "run 100000000\n";
  }
  const std::string self = module_path("");
  // The module folder loses its trailing separator because a backslash right before the closing
  // quote would be read as an escaped quote.
  std::string command = "\"" + module_path("gaugehost.exe") + "\" --modules \"" +
                        self.substr(0, self.size() - 1) + "\" --out \"" + folder.string() +
                        "\" \"" + (folder / "long.scn").string() + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &process))
      << command << ": error " << GetLastError();

  // Wait for the rows, then kill the host without warning.
  constexpr int kRows = 40;
  const std::filesystem::path log = folder / data_log::kFileName;
  int lines = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string bytes = read_file(log);
    // Counted afresh from the whole file on each pass. Only finished lines count, and 42 are
    // wanted: the first line, the header and 40 rows.
    lines = 0;
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    if (lines >= 2 + kRows) break;
    // A timeout of zero only asks whether the host has ended, so an early exit does not cost the
    // full 120 seconds.
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Must be taken before the kill, after which the answer would always be that the process has
  // ended.
  const bool still_running = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
  TerminateProcess(process.hProcess, 1);
  // TerminateProcess only starts the termination. Waiting for the end makes sure that nothing more
  // is written when the log is read, and that the host no longer holds files in the folder.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Checked only after the handles are closed, so a failing ASSERT cannot leak them.
  EXPECT_TRUE(still_running) << "the host ended before it was killed";
  ASSERT_GE(lines, 2 + kRows) << "rows reach the file while the host runs";

  // Read again, since rows may have been added between the last poll and the kill.
  const std::string bytes = read_file(log);
  std::vector<std::string> got;
  std::size_t at = 0;
  // After the loop, at stands just past the last "\r\n"; if it equals the file size, there is no
  // unfinished line.
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    got.push_back(bytes.substr(at, end - at));
  }
  EXPECT_EQ(at, bytes.size()) << "a partial line at the end: " << bytes.substr(at);
  ASSERT_GE(got.size(), 2u + kRows);
  std::string header;
  for (const data_log::Column& column : data_log::kColumns) {
    header += (header.empty() ? "" : "\t") + std::string(column.name);
  }
  EXPECT_EQ(got[0], data_log::kFirstLine);
  EXPECT_EQ(got[1], header);
  for (std::size_t i = 2; i < got.size(); ++i) {
    char index[8];
    std::snprintf(index, sizeof index, "%5d\t", static_cast<int>(i - 2));
    EXPECT_EQ(got[i].compare(0, 6, index), 0) << "line " << i << ": " << got[i];
    std::size_t tabs = 0;
    for (char c : got[i]) tabs += c == '\t';
    // 16 tabs separate 17 fields, so a row cut short or run into the next one shows up here.
    EXPECT_EQ(tabs, 16u) << "line " << i << ": " << got[i];
    // The tabs on both sides make this match a whole field, padded to five places, and not part of
    // a longer number.
    EXPECT_NE(got[i].find("\t 3280\t"), std::string::npos) << "line " << i << ": " << got[i];
  }
  std::error_code error;
  // The overload with an error code does not throw, so a failed clean-up does not fail the test.
  std::filesystem::remove_all(folder, error);
}

}  // namespace
