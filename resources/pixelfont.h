// The artwork's pixel font: proportional glyphs for printable ASCII, drawn for the small labels
// of the panel backgrounds and, scaled up and thickened by artgen, for large bold lettering.
//
// Metrics: capitals and ascenders 7 rows tall (rows 0-6, the baseline under row 6), x-height 5
// (rows 2-6), descenders 2 rows (rows 7-8). Glyphs are 1 to 5 columns wide and are set one
// blank column apart. Widths are chosen so that five-letter labels fit the 23 pixels right of
// a readout box, and so that `Metric` fits a 24-pixel unit tag with a pixel to spare each side.
//
// Contents: 1. metrics  2. glyph sheets  3. compile-time checks  4. lookup

#pragma once

#include <cstddef>

namespace pixelfont {

// ---- 1. Metrics --------------------------------------------------------------------------------

constexpr int kCapHeight = 7;                 // rows above the baseline
constexpr int kDescent = 2;                   // rows below it
constexpr int kRows = kCapHeight + kDescent;  // rows every glyph has
constexpr int kSpacing = 1;                   // blank columns between two glyphs
constexpr int kMaxWidth = 5;                  // widest glyph

// ---- 2. Glyph sheets ---------------------------------------------------------------------------

// A sheet draws the glyphs of `chars` side by side, in that order: every row holds each glyph's
// columns ('#' ink, '.' blank) with one space between glyphs, so a glyph's width is read from
// the sheet itself.
struct Sheet {
  const char* chars;
  const char* rows[kRows];
};

// clang-format off
constexpr Sheet kSheets[] = {
    {" !\"#$%&'()*+,-./",
     {".. # #.# .#.#. ..#.. ##... .#... # .# #. ..... ..... .. ... . ..#",
      ".. # #.# .#.#. .#### ##..# #.#.. # #. .# ..#.. ..#.. .. ... . ..#",
      ".. # ... ##### #.#.. ...#. #.#.. . #. .# #.#.# ..#.. .. ... . .#.",
      ".. # ... .#.#. .###. ..#.. .#... . #. .# .###. ##### .. ### . .#.",
      ".. # ... ##### ..#.# .#... #.#.# . #. .# #.#.# ..#.. .. ... . .#.",
      ".. . ... .#.#. ####. #..## #..#. . #. .# ..#.. ..#.. .. ... . #..",
      ".. # ... .#.#. ..#.. ...## .##.# . .# #. ..... ..... .# ... # #..",
      ".. . ... ..... ..... ..... ..... . .. .. ..... ..... #. ... . ...",
      ".. . ... ..... ..... ..... ..... . .. .. ..... ..... .. ... . ..."}},
    {"0123456789:;<=>?@",
     {".##. .#. .##. ###. ..#. #### .##. #### .##. .##. . .. ... ... ... .##. .###.",
      "#..# ##. #..# ...# .##. #... #... ...# #..# #..# . .. ..# ... #.. #..# #...#",
      "#.## .#. ...# ...# #.#. ###. #... ..#. #..# #..# . .. .#. ### .#. ...# #.###",
      "##.# .#. ..#. .##. #.#. ...# ###. ..#. .##. .### # .# #.. ... ..# ..#. #.#.#",
      "#..# .#. .#.. ...# #### ...# #..# .#.. #..# ...# . .. .#. ### .#. .#.. #.###",
      "#..# .#. #... ...# ..#. #..# #..# .#.. #..# ...# . .. ..# ... #.. .... #....",
      ".##. ### #### ###. ..#. .##. .##. .#.. .##. .##. # .# ... ... ... .#.. .###.",
      ".... ... .... .... .... .... .... .... .... .... . #. ... ... ... .... .....",
      ".... ... .... .... .... .... .... .... .... .... . .. ... ... ... .... ....."}},
    {"ABCDEFGHIJKLM",
     {".##. ###. .##. ###. #### #### .##. #..# ### ..## #..# #... #...#",
      "#..# #..# #..# #..# #... #... #..# #..# .#. ...# #..# #... ##.##",
      "#..# #..# #... #..# #... #... #... #..# .#. ...# #.#. #... #.#.#",
      "#### ###. #... #..# ###. ###. #.## #### .#. ...# ##.. #... #.#.#",
      "#..# #..# #... #..# #... #... #..# #..# .#. ...# #.#. #... #...#",
      "#..# #..# #..# #..# #... #... #..# #..# .#. #..# #..# #... #...#",
      "#..# ###. .##. ###. #### #... .### #..# ### .##. #..# #### #...#",
      ".... .... .... .... .... .... .... .... ... .... .... .... .....",
      ".... .... .... .... .... .... .... .... ... .... .... .... ....."}},
    {"NOPQRSTUVWXYZ",
     {"#..# .##. ###. .##. ###. .##. ##### #..# #...# #...# #...# #...# ####",
      "##.# #..# #..# #..# #..# #..# ..#.. #..# #...# #...# #...# #...# ...#",
      "##.# #..# #..# #..# #..# #... ..#.. #..# #...# #...# .#.#. .#.#. ...#",
      "#.## #..# ###. #..# ###. .##. ..#.. #..# .#.#. #.#.# ..#.. ..#.. ..#.",
      "#.## #..# #... #..# #.#. ...# ..#.. #..# .#.#. #.#.# .#.#. ..#.. .#..",
      "#..# #..# #... #.#. #..# #..# ..#.. #..# .#.#. #.#.# #...# ..#.. #...",
      "#..# .##. #... .#.# #..# .##. ..#.. .##. ..#.. .#.#. #...# ..#.. ####",
      ".... .... .... .... .... .... ..... .... ..... ..... ..... ..... ....",
      ".... .... .... .... .... .... ..... .... ..... ..... ..... ..... ...."}},
    {"[\\]^_`abcdefghijklm",
     {"## #.. ## .#. .... #. .... #... ... ...# ... .## .... #... # .# #... #. .....",
      "#. #.. .# #.# .... .# .... #... ... ...# ... #.. .... #... . .. #... #. .....",
      "#. .#. .# ... .... .. .##. ###. .## .### .#. ### .### ###. # .# #..# #. ####.",
      "#. .#. .# ... .... .. ...# #..# #.. #..# #.# #.. #..# #..# # .# #.#. #. #.#.#",
      "#. .#. .# ... .... .. .### #..# #.. #..# ### #.. #..# #..# # .# ##.. #. #.#.#",
      "#. ..# .# ... .... .. #..# #..# #.. #..# #.. #.. #..# #..# # .# #.#. #. #.#.#",
      "## ..# ## ... .... .. .### ###. .## .### .## #.. .### #..# # .# #..# .# #.#.#",
      ".. ... .. ... #### .. .... .... ... .... ... ... ...# .... . .# .... .. .....",
      ".. ... .. ... .... .. .... .... ... .... ... ... .##. .... . #. .... .. ....."}},
    {"nopqrstuvwxyz{|}~",
     {".... .... .... .... .. ... ... .... ..... ..... ... .... .... ..# # #.. .....",
      ".... .... .... .... .. ... .#. .... ..... ..... ... .... .... .#. # .#. .....",
      "###. .##. ###. .### ## .## ### #..# #...# #...# #.# #..# #### .#. # .#. .##.#",
      "#..# #..# #..# #..# #. #.. .#. #..# #...# #...# #.# #..# ...# #.. # ..# #.##.",
      "#..# #..# #..# #..# #. .#. .#. #..# .#.#. #.#.# .#. #..# .##. .#. # .#. .....",
      "#..# #..# #..# #..# #. ..# .#. #..# .#.#. #.#.# #.# #..# #... .#. # .#. .....",
      "#..# .##. ###. .### #. ##. ..# .### ..#.. .#.#. #.# .### #### ..# # #.. .....",
      ".... .... #... ...# .. ... ... .... ..... ..... ... ...# .... ... # ... .....",
      ".... .... #... ...# .. ... ... .... ..... ..... ... .##. .... ... # ... ....."}},
};
// clang-format on

// ---- 3. Compile-time checks --------------------------------------------------------------------

namespace detail {

constexpr std::size_t length(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Every row of a sheet splits into the same glyph widths, one per character, each 1 to
// kMaxWidth columns of '#' and '.'.
constexpr bool sheet_is_well_formed(const Sheet& sheet) {
  const std::size_t count = length(sheet.chars);
  const char* first = sheet.rows[0];
  for (const char* row : sheet.rows) {
    if (length(row) != length(first)) return false;
    std::size_t glyphs = 0;
    int width = 0;
    for (std::size_t i = 0;; ++i) {
      const char c = row[i];
      if (c == ' ' || c == '\0') {
        if (width < 1 || width > kMaxWidth) return false;
        ++glyphs;
        width = 0;
        if (first[i] != c) return false;  // glyph boundaries line up in every row
        if (c == '\0') break;
      } else if (c == '#' || c == '.') {
        ++width;
      } else {
        return false;
      }
    }
    if (glyphs != count) return false;
  }
  return true;
}

// Each printable ASCII character is drawn exactly once.
constexpr bool covers_printable_ascii() {
  for (int c = 32; c < 127; ++c) {
    int found = 0;
    for (const Sheet& sheet : kSheets)
      for (const char* p = sheet.chars; *p != '\0'; ++p) found += (*p == c);
    if (found != 1) return false;
  }
  return true;
}

constexpr bool all_sheets_well_formed() {
  for (const Sheet& sheet : kSheets)
    if (!sheet_is_well_formed(sheet)) return false;
  return true;
}

}  // namespace detail

static_assert(detail::all_sheets_well_formed(), "a glyph sheet row is malformed");
static_assert(detail::covers_printable_ascii(), "every printable character needs one glyph");

// ---- 4. Lookup ---------------------------------------------------------------------------------

// One glyph: where it sits in its sheet and how wide it is. A default Glyph (width 0) stands for
// a character the font does not have.
struct Glyph {
  const Sheet* sheet = nullptr;
  int column = 0;  // first column of the glyph in each row of the sheet
  int width = 0;

  bool ink(int x, int y) const { return sheet->rows[y][column + x] == '#'; }
};

inline Glyph find_glyph(char c) {
  for (const Sheet& sheet : kSheets) {
    int column = 0;
    for (const char* p = sheet.chars; *p != '\0'; ++p) {
      int width = 0;
      while (sheet.rows[0][column + width] == '#' || sheet.rows[0][column + width] == '.') ++width;
      if (*p == c) return Glyph{&sheet, column, width};
      column += width + 1;  // the glyph and the space after it
    }
  }
  return Glyph{};
}

}  // namespace pixelfont
