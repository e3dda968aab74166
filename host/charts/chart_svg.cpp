// SVG text of a chart's shapes.

#include <sstream>

#include "chart.h"
#include "chart_axes.h"

namespace gaugehost {

namespace {

// Shortens the text without changing its value: 12.50 becomes 12.5 and 3.00 becomes 3. The zeros
// are trimmed only down to the point, so 100.00 ends as 100.
std::string number(double v) {
  std::string text = fixed(v, 2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A small negative such as -0.001 rounds to -0.00 and is trimmed to -0, which is written as
  // plain 0.
  return text == "-0" ? "0" : text;
}

std::string colour(Colour c) {
  static const char digits[] = "0123456789abcdef";
  std::string text = "#";
  // Six hex digits from the highest down, leading zeros kept: 0x00FF80 gives #00ff80. Bits above
  // the 24 of the colour are dropped.
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(c >> shift) & 0xF];
  return text;
}

// Works byte by byte, which leaves UTF-8 intact, since the bytes of a multi-byte character are
// never ASCII. An apostrophe may stay as it is in element text, where the labels go.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct SvgWriter {
  // Only borrowed: the stream must outlive the writer. The operators can be const because they
  // change the stream and not the writer.
  std::ostringstream& out;

  void operator()(const FilledBox& s) const {
    out << "<rect x=\"" << number(s.box.x) << "\" y=\"" << number(s.box.y) << "\" width=\""
        << number(s.box.width) << "\" height=\"" << number(s.box.height) << "\" fill=\""
        << colour(s.fill) << "\"/>\n";
    if (s.outline) {  // inside the box, as GDI frames it
      // A stroke lies half on each side of its path, so the path is moved in by half a pixel. A
      // box at 10 of width 20 gets a path from 10.5 to 29.5, whose stroke covers 10 to 30.
      out << "<rect x=\"" << number(s.box.x + 0.5) << "\" y=\"" << number(s.box.y + 0.5)
          << "\" width=\"" << number(s.box.width - 1) << "\" height=\"" << number(s.box.height - 1)
          << "\" fill=\"none\" stroke=\"" << colour(*s.outline) << "\" stroke-width=\"1\"/>\n";
    }
  }
  void operator()(const Line& s) const {
    out << "<line x1=\"" << number(s.from.x) << "\" y1=\"" << number(s.from.y) << "\" x2=\""
        << number(s.to.x) << "\" y2=\"" << number(s.to.y) << "\" stroke=\"" << colour(s.colour)
        << "\" stroke-width=\"" << number(s.width) << "\""
        << (s.dashed ? " stroke-dasharray=\"4 3\"" : "") << "/>\n";
  }
  void operator()(const Trace& s) const {
    const char* name = log_column(s.column).name;
    // A polyline of one point has no segment to stroke, so a lone point becomes a filled circle.
    if (s.points.size() == 1) {
      out << "<circle data-column=\"" << name << "\" cx=\"" << number(s.points[0].x) << "\" cy=\""
          << number(s.points[0].y) << "\" r=\"" << number(s.width * 1.5) << "\" fill=\""
          << colour(s.colour) << "\"/>\n";
      return;
    }
    // The model mark closes the quote of data-column and leaves its own value open; the next piece
    // closes whichever is open. Changing one of these strings means changing the other.
    out << "<polyline data-column=\"" << name << (s.model ? "\" data-model=\"true" : "")
        << "\" fill=\"none\" stroke=\"" << colour(s.colour) << "\" stroke-width=\""
        << number(s.width) << "\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      // The separator goes before each point but the first. A trace without points leaves the
      // attribute empty and draws nothing.
      out << (i ? " " : "") << number(s.points[i].x) << "," << number(s.points[i].y);
    }
    out << "\"/>\n";
  }
  void operator()(const Label& s) const {
    // Indexed by the anchor's value, in the same order as the alignments of the GDI painter.
    static const char* const anchors[] = {"start", "middle", "end"};
    out << "<text x=\"" << number(s.at.x) << "\" y=\"" << number(s.at.y) << "\" font-size=\""
        << number(s.size) << "\" text-anchor=\"" << anchors[static_cast<int>(s.anchor)]
        << "\" fill=\"" << colour(s.colour) << "\"" << (s.bold ? " font-weight=\"bold\"" : "")
        << ">" << escaped(s.text) << "</text>\n";
  }
};

}  // namespace

std::string chart_svg(const Chart& chart) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << chart.width << "\" height=\""
      << chart.height << "\" viewBox=\"0 0 " << chart.width << " " << chart.height
      << "\" font-family=\"Arial, 'Liberation Sans', Helvetica, sans-serif\">\n";
  const SvgWriter writer{out};
  // SVG paints in document order, so the order of the shapes decides which covers which, as in the
  // GDI picture.
  for (const Shape& shape : chart.shapes) std::visit(writer, shape);
  out << "</svg>\n";
  return out.str();
}

}  // namespace gaugehost
