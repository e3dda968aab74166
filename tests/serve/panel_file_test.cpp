// The panel configuration serve --panel reads: its windows, and each window's bitmap from the
// configuration's folder, found by its name whatever its case or the folders before it.

#include "host/serve/panel_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/base/files.h"
#include "support/scratch_dir.h"

namespace gaugehost::serve {
namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before anything reads it. Binary mode keeps each \n a single byte on Windows too.
void write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(PanelFile, EachWindowsBitmapComesFromTheConfigurationsFolder) {
  ScratchDir scratch("panel-file");
  const auto& folder = scratch.path();
  write(folder / "main.bmp", "BM main");
  write(folder / "Other.bmp", "BM other");
  write(folder / "notes.bmp", "not a bitmap");
  write(folder / "panel.cfg",
        "[Window00]\nfile=main.bmp\ngauge00=corvane!us, 0, 0\n"
        "[Window01]\nfile=C:\\Panels\\OTHER.BMP\n"
        "[Window02]\nfile=missing.bmp\n"
        "[Window03]\nfile=notes.bmp\n"
        "[Window04]\ngauge00=tessory!tessory, 1, 2\n");
  HeldPanel panel;
  std::string error;
  ASSERT_TRUE(read_panel_file(utf8_of(folder / "panel.cfg"), panel, error)) << error;
  struct Want {
    const char* background;  // its bytes
    const char* problem;     // a part of why there is none
  };
  // One row per window, in order. The last window names no file, so it has neither a background
  // nor a problem.
  const Want want[] = {
      {"BM main", ""},  {"BM other", ""}, {"", "line 7: no bitmap missing.bmp in "},
      {"", "line 9: "}, {"", ""},
  };
  // Fatal on a mismatch, since the loop indexes by the size of want.
  ASSERT_EQ(panel.windows.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE("window " + std::to_string(i));
    EXPECT_EQ(panel.backgrounds[i], want[i].background);
    const std::string problem = want[i].problem;
    // An empty problem needs its own comparison: a search for "" succeeds in any string, so the
    // prefix check would pass whatever the message.
    if (problem.empty()) {
      EXPECT_EQ(panel.background_problems[i], "");
    } else {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(panel.background_problems[i].rfind(problem, 0), 0u) << panel.background_problems[i];
    }
  }
  EXPECT_NE(panel.background_problems[3].find("is not a bitmap"), std::string::npos);
  EXPECT_EQ(panel.source, utf8_of(folder / "panel.cfg"));
}

TEST(PanelFile, AConfigurationThatCannotBeReadIsRefusedWithItsName) {
  ScratchDir scratch("panel-file");
  const std::string bad = utf8_of(scratch.path() / "bad.cfg");
  write(scratch.path() / "bad.cfg", "[Window00]\ngauge00=corvane!us, left, 0\n");
  const struct {
    std::string path;
    // A part of the message. With "", as for the folder given as a file, only the refusal and the
    // path in the message are tested.
    const char* error;
  } cases[] = {
      {bad, ": line 2: expected"},
      {utf8_of(scratch.path() / "none.cfg"), "cannot read"},
      {utf8_of(scratch.path()), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HeldPanel panel;
    std::string error;
    EXPECT_FALSE(read_panel_file(c.path, panel, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace gaugehost::serve
