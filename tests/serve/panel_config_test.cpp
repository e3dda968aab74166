// Panel configurations as the workbench reads them: the windows, their gauges and backgrounds,
// and a clear line-numbered refusal of what is not one.

#include "host/serve/panel_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using gaugehost::serve::PanelWindow;
using gaugehost::serve::parse_panel_config;

// One text mixes CRLF ends, spaces round keys and values, both comment marks, mixed case and a
// section that is no window, so each expectation below also shows that the oddities next to it
// were read past. The last row has no line end and must still be read.
TEST(PanelConfig, WindowsGaugesBackgroundsAndTitles) {
  const std::string text =
      "// An aircraft's panel\r\n"
      "[Window Titles]\r\n"
      "Window00=Main panel\r\n"
      "Window01=Engines\r\n"
      "\r\n"
      "[Window00]\r\n"
      "file=panel_background.bmp\r\n"
      "size_mm=640,480\r\n"
      "position=7\r\n"
      "gauge00=corvane!us, 0, 380, 508, 85   // the US panel\r\n"
      "gauge01=corvane!airspeed,520,380\r\n"
      "GAUGE02 = tessory!tessory , 600 , 10 ; the clock\r\n"
      "gauge03=brindel!brindel, 420, -10, 100\r\n"
      "\r\n"
      "[Views]\r\n"
      "gauge00=not!a_window, 1, 2\r\n"
      "[window01]\r\n"
      "gauge00=brindel!brindel, +5, 6, 200, 150";
  std::vector<PanelWindow> windows;
  std::string error;
  // Asserted, not expected: the checks after it index into windows, which holds nothing when a
  // text is refused.
  ASSERT_TRUE(parse_panel_config(text, windows, error)) << error;
  // Neither [Window Titles] nor [Views] makes a window. The gauge row under [Views] is dropped
  // with its section, or the gauge counts asserted below would be off.
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].name, "Window00");
  EXPECT_EQ(windows[0].background, "panel_background.bmp");
  // The name keeps the case written in its own header, though the title row spells it Window01.
  EXPECT_EQ(windows[1].name, "window01");
  EXPECT_EQ(windows[0].background_line, 7);
  EXPECT_EQ(windows[1].background, "");
  // [Window Titles] names a window by its section's name, whatever the case.
  EXPECT_EQ(windows[0].title, "Main panel");
  // This title comes from the row keyed Window01, matched to the section headed [window01].
  EXPECT_EQ(windows[1].title, "Engines");

  // One expected gauge: window and gauge are indexes into the parsed result, in the order of the
  // text, and the rest are the values read from that row.
  struct Want {
    std::size_t window;
    std::size_t gauge;
    const char* module;
    const char* name;
    int x;
    int y;
    // Empty where the row gives no size. Width and height are separate: gauge03 ends after its
    // fourth field, so it has a width of 100 and no height.
    std::optional<int> width;
    std::optional<int> height;
    int line;
  };
  const Want wants[] = {
      {0, 0, "corvane", "us", 0, 380, 508, 85, 10},
      {0, 1, "corvane", "airspeed", 520, 380, std::nullopt, std::nullopt, 11},
      {0, 2, "tessory", "tessory", 600, 10, std::nullopt, std::nullopt, 12},
      {0, 3, "brindel", "brindel", 420, -10, 100, std::nullopt, 13},
      {1, 0, "brindel", "brindel", 5, 6, 200, 150, 18},
  };
  // Both sizes are asserted first, since the table's indexes go up to window 1 and gauge 3 and are
  // used unchecked in the loop.
  ASSERT_EQ(windows[0].gauges.size(), 4u);
  ASSERT_EQ(windows[1].gauges.size(), 1u);
  for (std::size_t i = 0; i < std::size(wants); ++i) {
    const Want& w = wants[i];
    const auto& g = windows[w.window].gauges[w.gauge];
    EXPECT_EQ(g.module, w.module) << "row " << i;
    EXPECT_EQ(g.gauge, w.name) << "row " << i;
    EXPECT_EQ(g.x, w.x) << "row " << i;
    EXPECT_EQ(g.y, w.y) << "row " << i;
    // Comparing two optionals tells a size left out from any number, so a parser that filled in 0
    // for a missing width would fail here.
    EXPECT_EQ(g.width, w.width) << "row " << i;
    EXPECT_EQ(g.height, w.height) << "row " << i;
    EXPECT_EQ(g.line, w.line) << "row " << i;
  }
}

// Each text is refused as a whole. The table goes from texts without a window, through malformed
// rows and numbers out of range, to titles and to several bad lines in one text.
TEST(PanelConfig, WhatIsNotAConfigurationIsRefusedByLine) {
  struct Case {
    std::string text;
    // Only the beginning of the message, so a row can stop before the wording that follows.
    const char* error;
  };
  // A text with no window section gets a message without a line number, as no single line is at
  // fault. A gauge row takes three to five fields: two or six give the gaugeNN message, while a
  // field that is no whole number, such as 1.5, gives the message about x and y.
  const Case cases[] = {
      {"", "no [WindowNN] section"},
      {"[Views]\nx=1\n", "no [WindowNN] section"},
      {"[Window00\ngauge00=a!b, 0, 0\n", "line 1: expected a section name in brackets"},
      {"[Window00]\njust words\n", "line 2: expected key=value"},
      {"[Window00]\ngauge00=corvane, 0, 0\n", "line 2: expected gaugeNN=module!gauge"},
      {"[Window00]\ngauge00=corvane!us, 0\n", "line 2: expected gaugeNN=module!gauge"},
      {"[Window00]\ngauge00=corvane!us, 0, 0, 1, 2, 3\n", "line 2: expected gaugeNN=module!gauge"},
      {"[Window00]\ngauge00=corvane!us, left, 0\n", "line 2: expected whole numbers for x and y"},
      {"[Window00]\ngauge00=corvane!us, 1.5, 0\n", "line 2: expected whole numbers for x and y"},
      {"[Window00]\ngauge00=corvane!us, 0, 0, 0\n", "line 2: expected a width and height from 1"},
      {"[Window00]\ngauge00=corvane!us, 0, 0, 10, -4\n",
       "line 2: expected a width and height from 1"},
      {"[Window00]\ngauge00=corvane!us, 99999, 0\n", "line 2: expected x and y within 16384"},
      // Past the limit by one, past an int, and the one int whose magnitude an int cannot hold.
      {"[Window00]\ngauge00=corvane!us, 16385, 0\n", "line 2: expected x and y within 16384"},
      {"[Window00]\ngauge00=corvane!us, 0, -16385\n", "line 2: expected x and y within 16384"},
      {"[Window00]\ngauge00=corvane!us, -2147483648, 0\n", "line 2: expected x and y within"},
      {"[Window00]\ngauge00=corvane!us, 0, 99999999999999999999\n", "line 2: expected x and y"},
      {"[Window00]\ngauge00=corvane!us, 0, 0, 16385\n", "line 2: expected a width and height"},
      {"[Window00]\ngauge00=corvane!us, 0, 0, 10, 2147483648\n",
       "line 2: expected a width and height"},
      {"[Window00]\ngauge00=../../etc/passwd!us, 0, 0\n",
       "line 2: expected a module and a gauge name"},
      {"[Window00]\ngauge00=corvane!us\\x, 0, 0\n", "line 2: expected a module and a gauge name"},
      {"[Window00]\n[window00]\n", "line 2: section [window00] again"},
      // [Window Titles]: a row of another key, an empty or too long title, a window named twice,
      // a title for a window that has no section (a title row may come before its window).
      {"[Window Titles]\ngauge00=Main\n[Window00]\n", "line 2: expected WindowNN=title"},
      {"[Window Titles]\nWindow=Main\n[Window00]\n", "line 2: expected WindowNN=title"},
      {"[Window Titles]\nWindow00=\n[Window00]\n", "line 2: expected WindowNN=title"},
      {"[Window Titles]\nWindow00=" + std::string(129, 'x') + "\n[Window00]\n",
       "line 2: expected WindowNN=title, a title of 1 to 128 characters"},
      {"[Window Titles]\nWindow00=Main\nwindow00=Other\n[Window00]\n",
       "line 3: a second title for window00"},
      {"[Window00]\n[Window Titles]\nWindow00=Main\nWindow01=Engines\n",
       "line 4: a title for Window01, which has no section"},
      // Every line refused is named, not the first alone; a section that cannot be read is read
      // past, its rows with it.
      {"[Window00]\ngauge00=corvane!us, left, 0\ngauge01=corvane!us, 0, 0, 0\nfile=a.bmp\n"
       "just words\n[Window01\ngauge00=x\n[Window00]\n",
       "line 2: expected whole numbers for x and y; line 3: expected a width and height from 1 to "
       "16384; line 5: expected key=value; line 6: expected a section name in brackets, as "
       "[Window00]; line 8: section [Window00] again"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<PanelWindow> windows;
    std::string error;
    EXPECT_FALSE(parse_panel_config(cases[i].text, windows, error)) << "case " << i;
    // rfind with position 0 can match only at the very start, so this means "begins with" and does
    // not search the rest of the message.
    EXPECT_EQ(error.rfind(cases[i].error, 0), 0u) << "case " << i << ": " << error;
    // Also holds where good rows came before the bad one: a refusal hands back no half-read panel.
    EXPECT_TRUE(windows.empty()) << "case " << i;
  }
}

// Every bad line is named, not only the first, up to twenty; the rows of a section refused are
// read past with it.
TEST(PanelConfig, EveryBadLineIsNamed) {
  std::string many = "[Window00]\n";
  for (int i = 0; i < 25; ++i) many += "gauge" + std::to_string(i) + "=corvane!us, left, 0\n";
  std::string first_twenty;
  for (int line = 2; line < 22; ++line) {
    first_twenty += (line > 2 ? "; line " : "line ") + std::to_string(line) +
                    ": expected whole numbers for x and y";
  }
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"[Window00]\ngauge00=corvane, 0, 0\ngauge01=corvane!us, 0, 0\njust words\n"
       "gauge02=corvane!us, 0, 99999\n",
       "line 2: expected gaugeNN=module!gauge, x, y[, width[, height]]; line 4: expected "
       "key=value; line 5: expected x and y within 16384"},
      {"[Window00\ngauge00=a, 0, 0\n[Window01]\n[window01]\ngauge00=b, 0, 0\n[Window02]\n"
       "gauge00=c!d, x, 0\n",
       "line 1: expected a section name in brackets, as [Window00]; line 4: section [window01] "
       "again; line 7: expected whole numbers for x and y"},
      {"[Window Titles]\nWindow00=\nWindow05=Far\n[Window00]\ngauge00=x\n",
       "line 2: expected WindowNN=title, a title of 1 to 128 characters; line 5: expected "
       "gaugeNN=module!gauge, x, y[, width[, height]]; line 3: a title for Window05, which has no "
       "section"},
      {many, first_twenty + "; and 5 more"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<PanelWindow> windows;
    std::string error;
    EXPECT_FALSE(parse_panel_config(cases[i].text, windows, error)) << "case " << i;
    // The whole message is compared here, so one error too many, such as one for a row in a
    // refused section, fails the case.
    EXPECT_EQ(error, cases[i].error) << "case " << i;
    EXPECT_TRUE(windows.empty()) << "case " << i;
  }
}

// A title is as long as its characters, whatever their bytes: 128 of two bytes each are taken,
// 129 are not.
TEST(PanelConfig, ATitleIsCountedInCharacters) {
  // At 128 characters this string is 256 bytes and the next one 512, so a limit counted in bytes
  // would refuse both.
  std::string umlauts;
  std::string aeroplanes;  // of four bytes each
  for (int i = 0; i < 128; ++i) {
    umlauts += "\xC3\xBC";
    aeroplanes += "\xF0\x9F\x9B\xA9";
  }
  const struct {
    std::string title;
    std::string error;  // "" for a title taken
  } cases[] = {
      {umlauts, ""},
      {umlauts + "x", "line 2: expected WindowNN=title, a title of 1 to 128 characters, not 129"},
      {aeroplanes, ""},                              // 512 bytes
      {"\xE2\x82\xAC" + std::string(127, 'x'), ""},  // a euro sign of three bytes
      {"\xE2\x82\xAC" + std::string(128, 'x'),
       "line 2: expected WindowNN=title, a title of 1 to 128 characters, not 129"},
      // A byte that starts no character is one character, as what shows in its place.
      {std::string(129, '\x80'),
       "line 2: expected WindowNN=title, a title of 1 to 128 characters, not 129"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<PanelWindow> windows;
    std::string error;
    const bool read = parse_panel_config(
        "[Window Titles]\nWindow00=" + cases[i].title + "\n[Window00]\n", windows, error);
    EXPECT_EQ(read, cases[i].error.empty()) << "case " << i << ": " << error;
    EXPECT_EQ(error, cases[i].error) << "case " << i;
    // A refused text leaves no windows, so the first one may be looked at only after a successful
    // read.
    if (read) {
      // Compared byte for byte: the title comes back whole, neither cut nor re-encoded.
      EXPECT_EQ(windows[0].title, cases[i].title) << "case " << i;
    }
  }
}

// The accepting side of the range checks: x and y may be 16384 either way, and a size may be 1 or
// 16384. The refusals one past these limits are in the table of refused texts above.
TEST(PanelConfig, TheLimitsThemselvesAndAByteOrderMarkAreAccepted) {
  // The last hex escape ends at the bracket, which is no hex digit. A letter from a to f directly
  // after it would be taken into the escape and change the mark.
  const std::string text =
      "\xEF\xBB\xBF[Window00]\n"
      "gauge00=corvane!us, -16384, +16384, 16384, 1\n";
  std::vector<PanelWindow> windows;
  std::string error;
  ASSERT_TRUE(parse_panel_config(text, windows, error)) << error;
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(windows[0].gauges.size(), 1u);
  const auto& g = windows[0].gauges[0];
  EXPECT_EQ(g.x, -16384);
  EXPECT_EQ(g.y, 16384);
  // An optional without a value never equals a number, so this also checks that a width was read.
  EXPECT_EQ(g.width, 16384);
  EXPECT_EQ(g.height, 1);
  // The mark only where a file begins: elsewhere it is a stray byte in a section name.
  EXPECT_FALSE(parse_panel_config("[Window00]\n\xEF\xBB\xBF[Window01]\n", windows, error));
}

TEST(PanelConfig, ThePastedTextOfAnythingElseNamesTwentyLinesAndCountsTheRest) {
  std::string text = "[Window00]\n";
  for (int i = 0; i < 25; ++i) text += "not a row\n";
  std::vector<PanelWindow> windows;
  std::string error;
  EXPECT_FALSE(parse_panel_config(text, windows, error));
  EXPECT_EQ(error.rfind("line 2: expected key=value; line 3: expected key=value", 0), 0u) << error;
  EXPECT_NE(error.find("; line 21: expected key=value; and 5 more"), std::string::npos) << error;
  EXPECT_EQ(error.find("line 22"), std::string::npos) << error;
}

TEST(PanelConfig, LimitsOnWindowsAndGauges) {
  std::string many_windows;
  for (int i = 0; i <= 64; ++i) many_windows += "[Window" + std::to_string(i) + "]\n";
  std::string many_gauges = "[Window00]\n";
  for (int i = 0; i <= 256; ++i) many_gauges += "gauge" + std::to_string(i) + "=a!b, 0, 0\n";
  std::vector<PanelWindow> windows;
  std::string error;
  EXPECT_FALSE(parse_panel_config(many_windows, windows, error));
  // The match is exact, so the first 64 headers, one-digit names such as [Window0] among them,
  // must pass without a message.
  EXPECT_EQ(error, "line 65: more than 64 windows");
  EXPECT_FALSE(parse_panel_config(many_gauges, windows, error));
  EXPECT_EQ(error, "line 258: more than 256 gauges in a window");
}

}  // namespace
