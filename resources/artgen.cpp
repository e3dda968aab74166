// artgen: draws a module's bitmaps from its artwork description and writes each one as an
// 8-bit Windows device-independent bitmap (256-entry palette, uncompressed, rows bottom-up),
// with the resource script that embeds them and a C++ header that names their identifiers.
//
//   artgen DESCRIPTION OUTDIR
//
// For a description NAME.art, writes into OUTDIR (creating it if needed):
//   <ID>.bmp          every bitmap of the description (ID: four upper-case hex digits, as in
//                     1000.bmp)
//   NAME.rc           the resource script: each bitmap as an RT_BITMAP resource under its
//                     identifier, its file found on the resource compiler's include path
//   NAME_bitmaps.h    namespace bitmaps: each bitmap's identifier as a constant named after the
//                     bitmap (us-panel gives kUsPanel), for the module's records
// Bad input stops the run with `file:line: what was expected` and exit status 1, before any file
// is written; a bitmap name or identifier given twice is bad input. The same description always
// gives the same bytes.
//
// The description, one command a line, `#` starting a comment:
//
//   colour NAME RGB(r,g,b)             a named colour, usable by every bitmap of the file
//
//   layout NAME WxH                    the geometry that readout panels share:
//     columns X...                       grid positions: the top left interior pixel of each box
//     rows Y...
//     box WxH                            box interior; a one-pixel outline is drawn around it
//     label-space DX DY WxH              where a box's label goes, from the grid position
//     tag X Y HEIGHT                     where the unit tag goes (its width is the panel's)
//   end
//
//   panel NAME ID WxH layout LAYOUT    a readout panel background drawn on a layout:
//     palette NAME...                    the bitmap's colours, in palette order
//     panel COLOUR                       colour between the boxes
//     frame COLOUR                       one-pixel edge frame, box outlines and labels
//     interior COLOUR                    box interiors
//     labels                             then one `| a | b | ... |` row per grid row, one
//                                        cell per column, `-` for a box without label
//     tag "TEXT" COLOUR on COLOUR width N
//   end
//
//   bitmap NAME ID WxH                 any other bitmap, drawn by its commands in order:
//     palette NAME...
//     fill COLOUR                        the whole bitmap
//     frame COLOUR                       a one-pixel frame along the four edges
//     rect COLOUR x A-B y C-D            a filled rectangle, both ends included
//     triangle-right COLOUR x A-B y C-D  a right-pointing triangle filling that box
//     corners COLOUR N                   N pixels at each corner: the corner pixel and
//                                        (N-1)/2 neighbours along each edge
//     bold-text COLOUR "TEXT" x A-B y C-D  text in the bold fixed-pitch face, scaled so that
//                                        its ink spans exactly that box
//   end
//
// A bitmap's NAME is lower-case words of letters and digits joined by `-`, each word starting
// with a letter (us-panel, play-recording); a comment after the head line describes the bitmap in
// the generated files too. ID is its resource identifier, 0x followed by four hex digits.
//
// Labels are set left-aligned in their label space, tag texts centred in the tag with at least a
// pixel of the tag's colour either side; both have their capitals centred vertically, rounding
// up. Every pixel must be drawn, every palette colour used, and every colour drawn must be in
// the palette; labels must fit their label space and tag texts their tag.
//
// Contents: 1. errors  2. lines and words  3. geometry  4. canvas  5. lettering  6. panels
//           7. parser  8. BMP encoding  9. resource script and header  10. main

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pixelfont.h"

namespace {

// ---- 1. Errors ---------------------------------------------------------------------------------

struct Where {
  std::string file;
  int line = 0;
};

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const Where& at, const std::string& what) {
  throw Failure{at.file + ":" + std::to_string(at.line) + ": " + what};
}

std::string quote(const std::string& s) { return "`" + s + "`"; }

// Character classes without the C library's locale (and its undefined behaviour on negative
// chars).
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ---- 2. Lines and words ------------------------------------------------------------------------

struct Word {
  std::string text;
  bool quoted = false;
};

// One meaningful line: either a command (words) or a table row (cells between `|` bars).
struct Line {
  Where at;
  std::vector<Word> words;
  std::vector<std::string> cells;
  bool is_table_row = false;
  std::string comment;  // after `#`, trimmed
};

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

Line split_table_row(const std::string& raw, const Where& at) {
  Line line{at, {}, {}, true, {}};
  const auto first = raw.find('|');
  const auto last = raw.rfind('|');
  const std::string after = trim(raw.substr(last + 1));
  if (last == first || (!after.empty() && after[0] != '#'))
    fail(at, "expected a table row of the form `| a | b | ... |`");
  std::string cell;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (raw[i] == '|') {
      line.cells.push_back(trim(cell));
      cell.clear();
    } else {
      cell += raw[i];
    }
  }
  return line;
}

// Words are separated by blanks; "..." is one word; a word starting with `#` begins a comment.
Line split_command(const std::string& raw, const Where& at) {
  Line line{at, {}, {}, false, {}};
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] == ' ' || raw[i] == '\t') {
      ++i;
    } else if (raw[i] == '#') {
      line.comment = trim(raw.substr(i + 1));
      break;
    } else if (raw[i] == '"') {
      const auto close = raw.find('"', i + 1);
      if (close == std::string::npos) fail(at, "expected a closing `\"`");
      line.words.push_back({raw.substr(i + 1, close - i - 1), true});
      i = close + 1;
    } else {
      std::size_t end = i;
      while (end < raw.size() && raw[end] != ' ' && raw[end] != '\t' && raw[end] != '"') ++end;
      line.words.push_back({raw.substr(i, end - i), false});
      i = end;
    }
  }
  return line;
}

std::vector<Line> read_description(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot be read"};
  std::vector<Line> lines;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const Where at{path, number};
    const std::string text = trim(raw);
    if (text.empty() || text[0] == '#') continue;
    lines.push_back(text[0] == '|' ? split_table_row(text, at) : split_command(text, at));
  }
  return lines;
}

// Checks a command against its usage, e.g. "rect COLOUR x A-B y C-D": lower-case words must be
// there as written, every other word stands for one argument ("TEXT" in quotes for a quoted
// one), and a last word ending in "..." for one or more. Returns the arguments in order.
std::vector<std::string> match(const Line& line, const std::string& usage) {
  std::vector<std::string> pattern;
  std::istringstream split(usage);
  for (std::string w; split >> w;) pattern.push_back(w);
  const bool variadic =
      pattern.back().size() > 3 && pattern.back().compare(pattern.back().size() - 3, 3, "...") == 0;
  const std::size_t n = line.words.size();
  if (variadic ? n < pattern.size() : n != pattern.size())
    fail(line.at, "expected " + quote(usage));
  std::vector<std::string> args;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& p = pattern[std::min(i, pattern.size() - 1)];
    const Word& w = line.words[i];
    const bool keyword =
        std::none_of(p.begin(), p.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    const bool wants_quoted = p.front() == '"';
    if (keyword ? (w.quoted || w.text != p) : (w.quoted != wants_quoted))
      fail(line.at, "expected " + quote(usage));
    if (!keyword) args.push_back(w.text);
  }
  return args;
}

int parse_number(const std::string& s, const Where& at, const std::string& what) {
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), is_digit))
    fail(at, "expected " + what + " (a whole number), got " + quote(s));
  return std::stoi(s);
}

struct Span {
  int first = 0;
  int last = 0;
};

// "18-75": both ends included.
Span parse_span(const std::string& s, const Where& at) {
  const auto dash = s.find('-');
  if (dash == std::string::npos) fail(at, "expected a range such as 2-7, got " + quote(s));
  const Span span{parse_number(s.substr(0, dash), at, "a range start"),
                  parse_number(s.substr(dash + 1), at, "a range end")};
  if (span.last < span.first) fail(at, "expected a range from low to high, got " + quote(s));
  return span;
}

struct Size {
  int width = 0;
  int height = 0;
};

bool operator!=(const Size& a, const Size& b) { return a.width != b.width || a.height != b.height; }

std::string to_string(const Size& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// "508x85".
Size parse_size(const std::string& s, const Where& at) {
  const auto x = s.find('x');
  if (x == std::string::npos) fail(at, "expected a size such as 44x12, got " + quote(s));
  const Size size{parse_number(s.substr(0, x), at, "a width"),
                  parse_number(s.substr(x + 1), at, "a height")};
  if (size.width < 1 || size.height < 1) fail(at, "expected a size of at least 1x1");
  return size;
}

// "0x1000": a bitmap resource identifier, always four hex digits so that it names its file.
std::string parse_id(const std::string& s, const Where& at) {
  const bool ok = s.size() == 6 && s[0] == '0' && s[1] == 'x' &&
                  std::all_of(s.begin() + 2, s.end(), is_hex_digit);
  if (!ok) fail(at, "expected a bitmap identifier of the form 0x1000, got " + quote(s));
  std::string id = s.substr(2);
  std::transform(id.begin(), id.end(), id.begin(), upper);
  return id;
}

// "us-panel": lower-case words of letters and digits joined by `-`, each starting with a letter,
// so that no two names give the same constant.
std::string parse_name(const std::string& s, const Where& at) {
  bool ok = !s.empty() && s.back() != '-';
  for (std::size_t i = 0; ok && i < s.size(); ++i) {
    const char c = s[i];
    const bool starts_word = i == 0 || s[i - 1] == '-';
    ok = starts_word ? (c >= 'a' && c <= 'z') : ((c >= 'a' && c <= 'z') || is_digit(c) || c == '-');
  }
  if (!ok)
    fail(at, "expected a bitmap name of lower-case words joined by `-`, such as us-panel, got " +
                 quote(s));
  return s;
}

// ---- 3. Geometry -------------------------------------------------------------------------------

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  int right() const { return x + w - 1; }
  int bottom() const { return y + h - 1; }
  bool overlaps(const Rect& o) const {
    return x <= o.right() && o.x <= right() && y <= o.bottom() && o.y <= bottom();
  }
  bool inside(const Rect& o) const {
    return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom();
  }
};

std::string to_string(const Rect& r) {
  return "x " + std::to_string(r.x) + "-" + std::to_string(r.right()) + " y " +
         std::to_string(r.y) + "-" + std::to_string(r.bottom());
}

Rect rect_of(const Span& xs, const Span& ys) {
  return {xs.first, ys.first, xs.last - xs.first + 1, ys.last - ys.first + 1};
}

// ---- 4. Canvas ---------------------------------------------------------------------------------

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

struct Colour {
  Rgb rgb;
  Where at;
};

// One bitmap being drawn: palette indices, top row first, and which pixels a command covered.
class Canvas {
 public:
  Canvas(std::string name, std::string id, Size size, std::string comment)
      : name_(std::move(name)),
        id_(std::move(id)),
        comment_(std::move(comment)),
        size_(size),
        pixels_(static_cast<std::size_t>(size.width) * size.height, 0),
        drawn_(pixels_.size(), false) {}

  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  const std::string& comment() const { return comment_; }
  Size size() const { return size_; }
  Rect bounds() const { return {0, 0, size_.width, size_.height}; }
  const std::vector<Rgb>& palette() const { return palette_; }
  std::uint8_t pixel(int x, int y) const { return pixels_[index(x, y)]; }

  void set_palette(const std::vector<std::string>& names,
                   const std::map<std::string, Colour>& colours, const Where& at) {
    if (palette_at_.line != 0)
      fail(at, "expected one `palette` per bitmap (already given on line " +
                   std::to_string(palette_at_.line) + ")");
    if (names.size() > 256) fail(at, "expected at most 256 palette colours");
    for (const std::string& name : names) {
      const auto found = colours.find(name);
      if (found == colours.end())
        fail(at, "expected a colour declared with `colour`, got " + quote(name));
      if (std::find(names_.begin(), names_.end(), name) != names_.end())
        fail(at, "expected each palette colour once, got " + quote(name) + " twice");
      names_.push_back(name);
      palette_.push_back(found->second.rgb);
    }
    palette_at_ = at;
  }

  // The palette index of a colour that this bitmap may draw in.
  std::uint8_t colour(const std::string& name, const Where& at) const {
    if (palette_at_.line == 0) fail(at, "expected `palette` before the first drawing command");
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (found == names_.end()) {
      std::string known;
      for (const std::string& n : names_) known += " " + n;
      fail(at,
           "expected a colour of this bitmap's palette (" + trim(known) + "), got " + quote(name));
    }
    return static_cast<std::uint8_t>(found - names_.begin());
  }

  void fill(const Rect& r, std::uint8_t colour, const Where& at) {
    if (!r.inside(bounds()))
      fail(at, "expected a shape inside the " + to_string(size_) + " bitmap, got " + to_string(r));
    for (int y = r.y; y <= r.bottom(); ++y)
      for (int x = r.x; x <= r.right(); ++x) put(x, y, colour);
  }

  void put(int x, int y, std::uint8_t colour) {
    pixels_[index(x, y)] = colour;
    drawn_[index(x, y)] = true;
  }

  // A finished bitmap covers every pixel and uses every colour it declares.
  void check_complete(const Where& end) const {
    for (int y = 0; y < size_.height; ++y)
      for (int x = 0; x < size_.width; ++x)
        if (!drawn_[index(x, y)])
          fail(end, "expected every pixel of bitmap 0x" + id_ + " drawn, but (" +
                        std::to_string(x) + "," + std::to_string(y) + ") is not");
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (std::find(pixels_.begin(), pixels_.end(), i) == pixels_.end())
        fail(palette_at_, "expected only colours the bitmap uses, but palette colour " +
                              quote(names_[i]) + " is never drawn");
  }

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * size_.width + x; }

  std::string name_;
  std::string id_;
  std::string comment_;
  Size size_;
  std::vector<std::string> names_;
  std::vector<Rgb> palette_;
  Where palette_at_;
  std::vector<std::uint8_t> pixels_;
  std::vector<bool> drawn_;
};

// ---- 5. Lettering ------------------------------------------------------------------------------

pixelfont::Glyph glyph_of(char c, const Where& at) {
  const pixelfont::Glyph g = pixelfont::find_glyph(c);
  if (g.width == 0)
    fail(at, "expected printable ASCII text, got character code " + std::to_string(c & 0xFF));
  return g;
}

// Width of a text in the small face, glyphs set kSpacing apart.
int text_width(const std::string& text, const Where& at) {
  int width = 0;
  for (char c : text) width += glyph_of(c, at).width + pixelfont::kSpacing;
  return text.empty() ? 0 : width - pixelfont::kSpacing;
}

// Rows a text needs below the top of its capitals: descenders only where a glyph has them.
int text_height(const std::string& text, const Where& at) {
  for (char c : text) {
    const pixelfont::Glyph g = glyph_of(c, at);
    for (int y = pixelfont::kCapHeight; y < pixelfont::kRows; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.ink(x, y)) return pixelfont::kRows;
  }
  return pixelfont::kCapHeight;
}

// Draws a text in the small face, one font pixel per bitmap pixel; (x, top) is the top left of
// the first capital.
void draw_text(Canvas& canvas, std::uint8_t colour, const std::string& text, int x, int top,
               const Where& at) {
  for (char c : text) {
    const pixelfont::Glyph g = glyph_of(c, at);
    for (int gy = 0; gy < pixelfont::kRows; ++gy)
      for (int gx = 0; gx < g.width; ++gx)
        if (g.ink(gx, gy)) canvas.fill({x + gx, top + gy, 1, 1}, colour, at);
    x += g.width + pixelfont::kSpacing;
  }
}

// The bold fixed-pitch face: every character takes a cell as wide as the widest glyph, with its
// glyph centred in it (rounding left); the layout is then scaled onto the pixel box so that its
// ink spans the box exactly, and each stroke is thickened by kBoldWidth pixels to the right and
// kBoldHeight downwards. Cells this narrow keep the lettering tight; two glyphs that would touch
// are refused.
constexpr int kBoldCell = pixelfont::kMaxWidth;
constexpr int kBoldWidth = 2;
constexpr int kBoldHeight = 1;

void draw_bold_text(Canvas& canvas, std::uint8_t colour, const std::string& text, const Rect& box,
                    const Where& at) {
  struct Unit {
    int u;
    int v;
  };
  std::vector<Unit> ink;    // inked font pixels in cell coordinates
  int previous_right = -2;  // last column of the previous glyph
  for (std::size_t i = 0; i < text.size(); ++i) {
    const pixelfont::Glyph g = glyph_of(text[i], at);
    const int left = static_cast<int>(i) * kBoldCell + (kBoldCell - g.width) / 2;
    if (left - previous_right < 2)
      fail(at, "expected letters that stay apart in the bold face, but " +
                   quote(text.substr(i - 1, 2)) + " would touch");
    previous_right = left + g.width - 1;
    for (int y = 0; y < pixelfont::kRows; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.ink(x, y)) ink.push_back({left + x, y});
  }
  if (ink.empty()) fail(at, "expected a text with visible characters");
  int u0 = ink[0].u, u1 = ink[0].u, v0 = ink[0].v, v1 = ink[0].v;
  for (const Unit& p : ink) {
    u0 = std::min(u0, p.u), u1 = std::max(u1, p.u);
    v0 = std::min(v0, p.v), v1 = std::max(v1, p.v);
  }
  const int columns = u1 - u0 + 1, rows = v1 - v0 + 1;
  // The pixels the font pixels are spread over; the thickening fills the rest of the box.
  const int span_x = box.w - kBoldWidth, span_y = box.h - kBoldHeight;
  if (span_x < columns || span_y < rows)
    fail(at, "expected a box of at least " + std::to_string(columns + kBoldWidth) + "x" +
                 std::to_string(rows + kBoldHeight) + " pixels for " + quote(text) + ", got " +
                 to_string(box));
  // Font column u covers pixels [edge(u), edge(u + 1)): integer steps, so the first column starts
  // on the box's left edge and the last one ends on its right edge.
  const auto edge_x = [&](int u) { return box.x + (u - u0) * span_x / columns; };
  const auto edge_y = [&](int v) { return box.y + (v - v0) * span_y / rows; };
  for (const Unit& p : ink) {
    const Rect r{edge_x(p.u), edge_y(p.v), edge_x(p.u + 1) - edge_x(p.u) + kBoldWidth,
                 edge_y(p.v + 1) - edge_y(p.v) + kBoldHeight};
    canvas.fill(r, colour, at);
  }
}

// ---- 6. Panels ---------------------------------------------------------------------------------

// The geometry that a module's readout panels share.
struct Layout {
  std::string name;
  Where at;
  Size size;
  std::vector<int> columns;
  std::vector<int> rows;
  Size box;
  int label_dx = 0;
  int label_dy = 0;
  Size label;
  int tag_x = 0;
  int tag_y = 0;
  int tag_height = 0;

  // Interior of the box at a grid position, and the box with its outline.
  Rect interior(int col, int row) const { return {columns[col], rows[row], box.width, box.height}; }
  Rect outlined(int col, int row) const {
    const Rect r = interior(col, row);
    return {r.x - 1, r.y - 1, r.w + 2, r.h + 2};
  }
  Rect label_space(int col, int row) const {
    return {columns[col] + label_dx, rows[row] + label_dy, label.width, label.height};
  }
  // Inside the one-pixel frame along the edges.
  Rect within_frame() const { return {1, 1, size.width - 2, size.height - 2}; }
};

std::string position(int col, int row) {
  return "column " + std::to_string(col + 1) + " row " + std::to_string(row + 1);
}

// Boxes must stand apart from each other and from the frame, label spaces clear of every box.
void check_layout(const Layout& l, const std::map<std::string, Where>& lines) {
  const auto increasing = [](const std::vector<int>& v, int pitch) {
    for (std::size_t i = 1; i < v.size(); ++i)
      if (v[i] - v[i - 1] < pitch) return false;
    return true;
  };
  // Adjacent boxes may share their outline, never their interiors.
  if (!increasing(l.columns, l.box.width + 1))
    fail(lines.at("columns"), "expected columns at least " + std::to_string(l.box.width + 1) +
                                  " pixels apart, so that boxes do not overlap");
  if (!increasing(l.rows, l.box.height + 1))
    fail(lines.at("rows"), "expected rows at least " + std::to_string(l.box.height + 1) +
                               " pixels apart, so that boxes do not overlap");
  const int ncols = static_cast<int>(l.columns.size()), nrows = static_cast<int>(l.rows.size());
  for (int row = 0; row < nrows; ++row) {
    for (int col = 0; col < ncols; ++col) {
      if (!l.outlined(col, row).inside(l.within_frame()))
        fail(lines.at("box"), "expected the box at " + position(col, row) +
                                  " inside the panel's frame, got " +
                                  to_string(l.outlined(col, row)));
      const Rect space = l.label_space(col, row);
      if (!space.inside(l.within_frame()))
        fail(lines.at("label-space"), "expected the label space at " + position(col, row) +
                                          " inside the panel's frame, got " + to_string(space));
      for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c)
          if (space.overlaps(l.outlined(c, r)))
            fail(lines.at("label-space"), "expected the label space at " + position(col, row) +
                                              " clear of the box at " + position(c, r));
    }
  }
}

struct LabelRow {
  Where at;
  std::vector<std::string> cells;
};

// A readout panel background: colours, one label table, the unit tag.
struct Panel {
  const Layout* layout = nullptr;
  std::string panel, frame, interior;
  std::vector<LabelRow> labels;
  Where labels_at;
  std::string tag_text, tag_ink, tag_paper;
  int tag_width = 0;
  Where tag_at;
};

void draw_panel(Canvas& canvas, const Panel& p, const Where& at) {
  const Layout& l = *p.layout;
  const int ncols = static_cast<int>(l.columns.size()), nrows = static_cast<int>(l.rows.size());
  if (static_cast<int>(p.labels.size()) != nrows)
    fail(p.labels_at, "expected a label table of " + std::to_string(nrows) + " rows, got " +
                          std::to_string(p.labels.size()));
  const std::uint8_t panel = canvas.colour(p.panel, at);
  const std::uint8_t frame = canvas.colour(p.frame, at);
  const std::uint8_t interior = canvas.colour(p.interior, at);

  canvas.fill(canvas.bounds(), frame, at);
  canvas.fill(l.within_frame(), panel, at);
  // Outlines first, then interiors, so that vertically adjacent boxes share an outline row.
  for (int row = 0; row < nrows; ++row)
    for (int col = 0; col < ncols; ++col) canvas.fill(l.outlined(col, row), frame, at);
  for (int row = 0; row < nrows; ++row)
    for (int col = 0; col < ncols; ++col) canvas.fill(l.interior(col, row), interior, at);

  const Rect tag{l.tag_x, l.tag_y, p.tag_width, l.tag_height};
  if (!tag.inside(l.within_frame()))
    fail(p.tag_at, "expected the unit tag inside the panel's frame, got " + to_string(tag));
  for (int row = 0; row < nrows; ++row)
    for (int col = 0; col < ncols; ++col)
      if (tag.overlaps(l.outlined(col, row)))
        fail(p.tag_at, "expected the unit tag clear of the box at " + position(col, row));

  // Labels: left-aligned in their space, capitals centred on the box's height (rounding up), so
  // that they stand level with the readout text.
  for (int row = 0; row < nrows; ++row) {
    const LabelRow& line = p.labels[row];
    if (static_cast<int>(line.cells.size()) != ncols)
      fail(line.at, "expected " + std::to_string(ncols) + " cells, one per column, got " +
                        std::to_string(line.cells.size()));
    for (int col = 0; col < ncols; ++col) {
      const std::string& text = line.cells[col];
      if (text == "-") continue;
      if (text.empty()) fail(line.at, "expected a label or `-` at " + position(col, row));
      const Rect space = l.label_space(col, row);
      const int width = text_width(text, line.at);
      const int top = (space.h - pixelfont::kCapHeight) / 2;
      if (width > space.w)
        fail(line.at, "label " + quote(text) + " at " + position(col, row) + " is " +
                          std::to_string(width) + " pixels wide: expected at most " +
                          std::to_string(space.w));
      if (top + text_height(text, line.at) > space.h)
        fail(line.at, "label " + quote(text) + " at " + position(col, row) +
                          " is too tall: expected at most " + std::to_string(space.h - top) +
                          " rows from the top of its capitals");
      if (space.overlaps(tag))
        fail(line.at, "expected no label at " + position(col, row) + ": the unit tag is there");
      draw_text(canvas, frame, text, space.x, space.y + top, line.at);
    }
  }

  // The tag: a filled rectangle, its text centred (rounding left and up), a pixel of the tag's
  // colour at least on either side.
  const std::uint8_t paper = canvas.colour(p.tag_paper, p.tag_at);
  const std::uint8_t ink = canvas.colour(p.tag_ink, p.tag_at);
  const int width = text_width(p.tag_text, p.tag_at);
  const int top = (tag.h - pixelfont::kCapHeight) / 2;
  if (width + 2 > tag.w)
    fail(p.tag_at, "tag text " + quote(p.tag_text) + " is " + std::to_string(width) +
                       " pixels wide: expected at most " + std::to_string(tag.w - 2) +
                       " in a tag " + std::to_string(tag.w) + " wide");
  if (top + text_height(p.tag_text, p.tag_at) > tag.h)
    fail(p.tag_at, "tag text " + quote(p.tag_text) + " is too tall for a tag " +
                       std::to_string(tag.h) + " high");
  canvas.fill(tag, paper, p.tag_at);
  draw_text(canvas, ink, p.tag_text, tag.x + (tag.w - width) / 2, tag.y + top, p.tag_at);
}

// ---- 7. Parser ---------------------------------------------------------------------------------

class Parser {
 public:
  explicit Parser(std::vector<Line> lines) : lines_(std::move(lines)) {}

  std::vector<Canvas> run() {
    while (next_ < lines_.size()) {
      const Line& line = lines_[next_++];
      const std::string command = line.is_table_row ? "|" : line.words[0].text;
      if (command == "colour") {
        colour(line);
      } else if (command == "layout") {
        layout(line);
      } else if (command == "panel") {
        panel(line);
      } else if (command == "bitmap") {
        bitmap(line);
      } else {
        fail(line.at, "expected `colour`, `layout`, `panel` or `bitmap`, got " + quote(command));
      }
    }
    if (bitmaps_.empty()) throw Failure{"expected at least one `bitmap` or `panel`"};
    return std::move(bitmaps_);
  }

 private:
  // The lines of a block up to its `end`.
  std::vector<const Line*> block(const Line& head) {
    std::vector<const Line*> body;
    while (next_ < lines_.size()) {
      const Line& line = lines_[next_++];
      if (!line.is_table_row && line.words[0].text == "end") {
        match(line, "end");
        end_ = line.at;
        return body;
      }
      body.push_back(&line);
    }
    fail(head.at, "expected `end` to close this block");
  }

  // Each setting of a layout or panel is given once.
  static void once(std::map<std::string, Where>& seen, const std::string& key, const Where& at) {
    const auto found = seen.find(key);
    if (found != seen.end())
      fail(at, "expected " + quote(key) + " once (already given on line " +
                   std::to_string(found->second.line) + ")");
    seen[key] = at;
  }

  static void require(const std::map<std::string, Where>& seen, const std::string& usage,
                      const Where& at) {
    const std::string key = usage.substr(0, usage.find(' '));
    if (seen.count(key) == 0) fail(at, "expected " + quote(usage) + " in this block");
  }

  Canvas& new_bitmap(const std::string& name_word, const std::string& id_word,
                     const std::string& size_word, const Line& head) {
    const Where& at = head.at;
    const std::string name = parse_name(name_word, at);
    const auto named = names_.find(name);
    if (named != names_.end())
      fail(at, "expected a new bitmap name, but " + quote(name) + " is already defined on line " +
                   std::to_string(named->second.line));
    const std::string id = parse_id(id_word, at);
    const auto found = ids_.find(id);
    if (found != ids_.end())
      fail(at, "expected a new identifier, but 0x" + id + " is already defined on line " +
                   std::to_string(found->second.line));
    names_[name] = at;
    ids_[id] = at;
    bitmaps_.emplace_back(name, id, parse_size(size_word, at), head.comment);
    return bitmaps_.back();
  }

  void colour(const Line& line) {
    // The RGB(...) part may be written with blanks after its commas.
    if (line.words.size() < 3) fail(line.at, "expected `colour NAME RGB(r,g,b)`");
    std::string rgb;
    for (std::size_t i = 2; i < line.words.size(); ++i) rgb += line.words[i].text;
    const Line joined{line.at, {line.words[0], line.words[1], {rgb, false}}, {}, false, {}};
    const auto args = match(joined, "colour NAME RGB(r,g,b)");
    int r = 0, g = 0, b = 0;
    char tail = 0;
    if (std::sscanf(args[1].c_str(), "RGB(%d,%d,%d%c", &r, &g, &b, &tail) != 4 || tail != ')' ||
        args[1].find(')') + 1 != args[1].size() || std::min({r, g, b}) < 0 ||
        std::max({r, g, b}) > 255)
      fail(line.at,
           "expected a colour such as RGB(99,99,99) with parts 0 to 255, got " + quote(args[1]));
    const auto found = colours_.find(args[0]);
    if (found != colours_.end())
      fail(line.at, "expected a new colour name, but " + quote(args[0]) + " is declared on line " +
                        std::to_string(found->second.at.line));
    colours_[args[0]] = {{r, g, b}, line.at};
  }

  void layout(const Line& head) {
    const auto args = match(head, "layout NAME WxH");
    if (layouts_.count(args[0]))
      fail(head.at, "expected a new layout name, got " + quote(args[0]) + " again");
    Layout l;
    l.name = args[0];
    l.at = head.at;
    l.size = parse_size(args[1], head.at);
    std::map<std::string, Where> seen;
    for (const Line* line : block(head)) {
      const std::string key = line->is_table_row ? "|" : line->words[0].text;
      const auto numbers = [&](const std::vector<std::string>& words) {
        std::vector<int> v;
        for (const std::string& w : words) v.push_back(parse_number(w, line->at, "a position"));
        return v;
      };
      if (key == "columns") {
        l.columns = numbers(match(*line, "columns X..."));
      } else if (key == "rows") {
        l.rows = numbers(match(*line, "rows Y..."));
      } else if (key == "box") {
        l.box = parse_size(match(*line, "box WxH")[0], line->at);
      } else if (key == "label-space") {
        const auto a = match(*line, "label-space DX DY WxH");
        l.label_dx = parse_number(a[0], line->at, "an offset");
        l.label_dy = parse_number(a[1], line->at, "an offset");
        l.label = parse_size(a[2], line->at);
      } else if (key == "tag") {
        const auto a = match(*line, "tag X Y HEIGHT");
        l.tag_x = parse_number(a[0], line->at, "a position");
        l.tag_y = parse_number(a[1], line->at, "a position");
        l.tag_height = parse_number(a[2], line->at, "a height");
      } else {
        fail(line->at,
             "expected `columns`, `rows`, `box`, `label-space`, `tag` or `end`, got " + quote(key));
      }
      once(seen, key, line->at);
    }
    for (const char* usage :
         {"columns X...", "rows Y...", "box WxH", "label-space DX DY WxH", "tag X Y HEIGHT"})
      require(seen, usage, head.at);
    check_layout(l, seen);
    layouts_[l.name] = l;
  }

  void panel(const Line& head) {
    const auto args = match(head, "panel NAME ID WxH layout LAYOUT");
    Canvas& canvas = new_bitmap(args[0], args[1], args[2], head);
    const auto found = layouts_.find(args[3]);
    if (found == layouts_.end())
      fail(head.at, "expected a layout defined above, got " + quote(args[3]));
    Panel p;
    p.layout = &found->second;
    if (canvas.size() != p.layout->size)
      fail(head.at, "expected the size of layout " + quote(args[3]) + ", " +
                        to_string(p.layout->size) + ", got " + to_string(canvas.size()));
    std::map<std::string, Where> seen;
    const std::vector<const Line*> body = block(head);
    for (std::size_t i = 0; i < body.size(); ++i) {
      const Line& line = *body[i];
      const std::string key = line.is_table_row ? "|" : line.words[0].text;
      if (key == "palette") {
        canvas.set_palette(match(line, "palette NAME..."), colours_, line.at);
      } else if (key == "panel" || key == "frame" || key == "interior") {
        const std::string colour = match(line, key + " COLOUR")[0];
        canvas.colour(colour, line.at);
        (key == "panel" ? p.panel : key == "frame" ? p.frame : p.interior) = colour;
      } else if (key == "labels") {
        match(line, "labels");
        p.labels_at = line.at;
        while (i + 1 < body.size() && body[i + 1]->is_table_row) {
          ++i;
          p.labels.push_back({body[i]->at, body[i]->cells});
        }
      } else if (key == "tag") {
        const auto a = match(line, "tag \"TEXT\" COLOUR on COLOUR width N");
        p.tag_text = a[0];
        p.tag_ink = a[1];
        p.tag_paper = a[2];
        p.tag_width = parse_number(a[3], line.at, "a width");
        p.tag_at = line.at;
      } else if (key == "|") {
        fail(line.at, "expected a table row only after `labels`");
      } else {
        fail(line.at,
             "expected `palette`, `panel`, `frame`, `interior`, `labels`, `tag` or "
             "`end`, got " +
                 quote(key));
      }
      once(seen, key, line.at);
    }
    for (const char* usage : {"palette NAME...", "panel COLOUR", "frame COLOUR", "interior COLOUR",
                              "labels", "tag \"TEXT\" COLOUR on COLOUR width N"})
      require(seen, usage, head.at);
    draw_panel(canvas, p, head.at);
    canvas.check_complete(end_);
  }

  void bitmap(const Line& head) {
    const auto args = match(head, "bitmap NAME ID WxH");
    Canvas& canvas = new_bitmap(args[0], args[1], args[2], head);
    for (const Line* line : block(head)) {
      const Where& at = line->at;
      const std::string key = line->is_table_row ? "|" : line->words[0].text;
      if (key == "palette") {
        canvas.set_palette(match(*line, "palette NAME..."), colours_, at);
      } else if (key == "fill") {
        canvas.fill(canvas.bounds(), canvas.colour(match(*line, "fill COLOUR")[0], at), at);
      } else if (key == "frame") {
        const std::uint8_t c = canvas.colour(match(*line, "frame COLOUR")[0], at);
        const Size s = canvas.size();
        canvas.fill({0, 0, s.width, 1}, c, at);
        canvas.fill({0, s.height - 1, s.width, 1}, c, at);
        canvas.fill({0, 0, 1, s.height}, c, at);
        canvas.fill({s.width - 1, 0, 1, s.height}, c, at);
      } else if (key == "rect") {
        const auto a = match(*line, "rect COLOUR x A-B y C-D");
        canvas.fill(rect_of(parse_span(a[1], at), parse_span(a[2], at)), canvas.colour(a[0], at),
                    at);
      } else if (key == "triangle-right") {
        const auto a = match(*line, "triangle-right COLOUR x A-B y C-D");
        triangle_right(canvas, canvas.colour(a[0], at),
                       rect_of(parse_span(a[1], at), parse_span(a[2], at)), at);
      } else if (key == "corners") {
        const auto a = match(*line, "corners COLOUR N");
        corners(canvas, canvas.colour(a[0], at), parse_number(a[1], at, "a pixel count"), at);
      } else if (key == "bold-text") {
        const auto a = match(*line, "bold-text COLOUR \"TEXT\" x A-B y C-D");
        draw_bold_text(canvas, canvas.colour(a[0], at), a[1],
                       rect_of(parse_span(a[2], at), parse_span(a[3], at)), at);
      } else {
        fail(at,
             "expected `palette`, `fill`, `frame`, `rect`, `triangle-right`, `corners`, "
             "`bold-text` or `end`, got " +
                 quote(key));
      }
    }
    canvas.check_complete(end_);
  }

  // Rows at the same distance from the top and the bottom are equally long; the middle row (or
  // two) spans the whole width, the rows towards the ends step back evenly, rounding up.
  static void triangle_right(Canvas& canvas, std::uint8_t colour, const Rect& box,
                             const Where& at) {
    const int half = (box.h + 1) / 2;
    for (int r = 0; r < box.h; ++r) {
      const int from_end = std::min(r, box.h - 1 - r) + 1;
      const int length = (box.w * from_end + half - 1) / half;
      canvas.fill({box.x, box.y + r, length, 1}, colour, at);
    }
  }

  // The corner pixel and (count - 1) / 2 pixels along each of its two edges.
  static void corners(Canvas& canvas, std::uint8_t colour, int count, const Where& at) {
    const Size s = canvas.size();
    const int reach = (count - 1) / 2;
    if (count % 2 == 0 || 2 * reach + 1 > std::min(s.width, s.height))
      fail(at, "expected an odd pixel count that fits the bitmap's edges, got " +
                   std::to_string(count));
    for (const int x : {0, s.width - 1 - reach}) canvas.fill({x, 0, reach + 1, 1}, colour, at);
    for (const int x : {0, s.width - 1 - reach})
      canvas.fill({x, s.height - 1, reach + 1, 1}, colour, at);
    for (const int y : {0, s.height - 1 - reach}) canvas.fill({0, y, 1, reach + 1}, colour, at);
    for (const int y : {0, s.height - 1 - reach})
      canvas.fill({s.width - 1, y, 1, reach + 1}, colour, at);
  }

  std::vector<Line> lines_;
  std::size_t next_ = 0;
  Where end_;  // the `end` line of the block just read
  std::map<std::string, Colour> colours_;
  std::map<std::string, Layout> layouts_;
  std::map<std::string, Where> names_;
  std::map<std::string, Where> ids_;
  std::vector<Canvas> bitmaps_;
};

// ---- 8. BMP encoding ---------------------------------------------------------------------------

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A .bmp file: BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER for 8 bits per pixel, BI_RGB, all
// 256 palette entries (unused ones black), then the rows bottom-up, each padded to 4 bytes.
std::vector<std::uint8_t> encode_bmp(const Canvas& c) {
  constexpr std::uint32_t kFileHeader = 14, kInfoHeader = 40, kPaletteEntries = 256;
  const Size size = c.size();
  const std::uint32_t stride = (static_cast<std::uint32_t>(size.width) + 3) & ~3u;
  const std::uint32_t image = stride * static_cast<std::uint32_t>(size.height);
  const std::uint32_t offset = kFileHeader + kInfoHeader + 4 * kPaletteEntries;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + image);  // file size
  put32(out, 0);               // two reserved words
  put32(out, offset);          // where the rows start
  put32(out, kInfoHeader);
  put32(out, static_cast<std::uint32_t>(size.width));
  put32(out, static_cast<std::uint32_t>(size.height));  // positive: bottom-up
  put16(out, 1);                                        // planes
  put16(out, 8);                                        // bits per pixel
  put32(out, 0);                                        // BI_RGB
  put32(out, image);
  put32(out, 0);  // no preferred resolution
  put32(out, 0);
  put32(out, kPaletteEntries);  // colours used
  put32(out, 0);                // all colours important
  for (std::uint32_t i = 0; i < kPaletteEntries; ++i) {
    const Rgb rgb = i < c.palette().size() ? c.palette()[i] : Rgb{};
    out.push_back(static_cast<std::uint8_t>(rgb.b));
    out.push_back(static_cast<std::uint8_t>(rgb.g));
    out.push_back(static_cast<std::uint8_t>(rgb.r));
    out.push_back(0);
  }
  for (int y = size.height - 1; y >= 0; --y) {
    for (int x = 0; x < size.width; ++x) out.push_back(c.pixel(x, y));
    out.resize(out.size() + (stride - static_cast<std::uint32_t>(size.width)), 0);
  }
  return out;
}

// ---- 9. Resource script and header ------------------------------------------------------------

// "us-panel" gives "kUsPanel".
std::string constant_name(const std::string& name) {
  std::string out = "k";
  bool word_start = true;
  for (char c : name) {
    if (c == '-') {
      word_start = true;
      continue;
    }
    out += word_start ? upper(c) : c;
    word_start = false;
  }
  return out;
}

// The resource script: each bitmap as an RT_BITMAP resource under its identifier.
std::string resource_script(const std::string& module, const std::string& description,
                            const std::vector<Canvas>& bitmaps) {
  std::string out = "// " + module +
                    "'s bitmaps as RT_BITMAP resources under their identifiers. Generated by "
                    "artgen from\n// " +
                    description +
                    "; the build puts this folder, where artgen drew the bitmaps, on the "
                    "resource\n// compiler's include path.\n\n";
  for (const Canvas& c : bitmaps) {
    out += "0x" + c.id() + " BITMAP \"" + c.id() + ".bmp\"  // " + c.name();
    if (!c.comment().empty()) out += " (" + c.comment() + ")";
    out += "\n";
  }
  return out;
}

// The header: each bitmap's identifier as a named constant.
std::string bitmaps_header(const std::string& module, const std::string& description,
                           const std::vector<Canvas>& bitmaps) {
  std::string out = "// " + module +
                    "'s bitmaps by name: the resource identifier of each bitmap that " +
                    description + "\n// describes. Generated by artgen from " + description +
                    "; change the description, not this file.\n\n"
                    "#pragma once\n\n#include <cstdint>\n\nnamespace bitmaps {\n\n";
  std::size_t width = 0;
  for (const Canvas& c : bitmaps) width = std::max(width, constant_name(c.name()).size());
  for (const Canvas& c : bitmaps) {
    std::string constant = constant_name(c.name());
    constant.resize(width, ' ');
    out += "inline constexpr std::uint32_t " + constant + " = 0x" + c.id() + ";";
    if (!c.comment().empty()) out += "  // " + c.comment();
    out += "\n";
  }
  return out + "\n}  // namespace bitmaps\n";
}

// ---- 10. Main ----------------------------------------------------------------------------------

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw Failure{path.string() + ": cannot be written"};
}

void write_outputs(const std::filesystem::path& description, const std::vector<Canvas>& bitmaps,
                   const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw Failure{dir.string() + ": cannot create the folder: " + error.message()};
  for (const Canvas& c : bitmaps) {
    const std::vector<std::uint8_t> bytes = encode_bmp(c);
    write_file(dir / (c.id() + ".bmp"), std::string(bytes.begin(), bytes.end()));
  }
  const std::string module = description.stem().string();
  const std::string file = description.filename().string();
  write_file(dir / (module + ".rc"), resource_script(module, file, bitmaps));
  write_file(dir / (module + "_bitmaps.h"), bitmaps_header(module, file, bitmaps));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: artgen DESCRIPTION OUTDIR\n";
    return 2;
  }
  try {
    const std::vector<Canvas> bitmaps = Parser(read_description(argv[1])).run();
    write_outputs(argv[1], bitmaps, argv[2]);
  } catch (const Failure& failure) {
    std::cerr << failure.message << "\n";
    return 1;
  }
  return 0;
}
