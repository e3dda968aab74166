// Windows build: a chart drawn through GDI into a 32-bit DIB, its text in a sans-serif face.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include "chart.h"
#include "host/render/gdi.h"

namespace gaugehost {
namespace {

// Turns a chart's list of shapes into pixels with GDI. paint_chart checks the size, makes a
// drawing surface, hands each shape in list order to the Painter overload for its kind, and copies
// the surface to the caller's picture, so a later shape covers an earlier one. The overloads bring
// coordinates to whole pixels, select the pen, brush or font they need and afterwards put the
// previous one back. Fonts are kept by the painter from label to label; pens and brushes are made
// for each shape.
COLORREF gdi_colour(Colour c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// The pixel a coordinate falls in. Shapes lie inside the picture; the clamp only keeps a stray
// coordinate from becoming an out-of-range integer.
int pixel(double v) {
  // Tested before the clamp because NaN passes through std::clamp, and converting it to int is
  // undefined. The floor matters below zero: -0.5 gives -1, where a plain cast would give 0.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::floor(std::clamp(v, -1e6, 1e6)));
}

std::wstring wide(const std::string& utf8) {
  // The -1 makes the length count the terminating NUL: "abc" gives 4 and a string of 3. A failed
  // conversion gives 0 and so an empty string.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(length > 0 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), length);
  return out;
}

HFONT create_font(const wchar_t* face, int size, bool bold) {
  // A negative height asks for the height of the characters rather than of the whole line cell.
  return CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                     VARIABLE_PITCH | FF_SWISS, face);
}

// Arial where the system has it, else its metric twin (Wine without Arial has Liberation Sans).
const std::wstring& chart_face() {
  // Looked up once and kept for the whole run, so the c_str() pointer that Painter stores stays
  // valid.
  static const std::wstring chosen = wide(available_face("Arial", false));
  return chosen;
}

// Draws shapes into the drawing context; the fonts it made live as long as it does.
struct Painter {
  HDC dc;
  const wchar_t* face;
  std::map<std::pair<int, bool>, HFONT> fonts;

  Painter(HDC drawing, const wchar_t* face_name) : dc(drawing), face(face_name) {}
  ~Painter() {
    // Label puts the previous font back after drawing, so none of these is still selected when it
    // is deleted.
    for (auto& entry : fonts) DeleteObject(entry.second);
  }
  // A copy would delete the same fonts a second time.
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  HFONT font(double size, bool bold) {
    // Sizes are rounded to whole pixels, so 11.6 and 12.3 share the 12-pixel font.
    const std::pair<int, bool> key(pixel(size + 0.5), bold);
    auto found = fonts.find(key);
    if (found == fonts.end()) found = fonts.emplace(key, create_font(face, key.first, bold)).first;
    return found->second;
  }

  void operator()(const FilledBox& s) {
    // Each edge is rounded by itself, not the width, so boxes that share an edge meet without a
    // gap: x 10.6 and width 5.6 fill pixels 10 to 15, as FillRect leaves out the right and bottom
    // edges.
    RECT box = {pixel(s.box.x), pixel(s.box.y), pixel(s.box.x + s.box.width),
                pixel(s.box.y + s.box.height)};
    GdiObject<HBRUSH> fill(CreateSolidBrush(gdi_colour(s.fill)));
    FillRect(dc, &box, fill.handle);
    if (s.outline) {
      GdiObject<HBRUSH> outline(CreateSolidBrush(gdi_colour(*s.outline)));
      FrameRect(dc, &box, outline.handle);
    }
  }

  void operator()(const Line& s) {
    const LOGBRUSH brush = {BS_SOLID, gdi_colour(s.colour), 0};
    const int width = std::max(1, pixel(s.width + 0.5));
    // GDI dashes a PS_DASH pen only at a width of 1, so a dashed line ignores s.width.
    GdiObject<HPEN> pen(s.dashed ? CreatePen(PS_DASH, 1, gdi_colour(s.colour))
                                 : ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, width,
                                                &brush, 0, nullptr));
    HGDIOBJ previous = SelectObject(dc, pen.handle);
    // With an opaque background GDI would fill the gaps between the dashes.
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, pixel(s.from.x), pixel(s.from.y), nullptr);
    LineTo(dc, pixel(s.to.x), pixel(s.to.y));
    SelectObject(dc, previous);
  }

  void operator()(const Trace& s) {
    if (s.points.empty()) return;
    const COLORREF c = gdi_colour(s.colour);
    // One point makes no segment for Polyline, so it is drawn as a dot: a width of 4 gives a
    // radius of 6, and thin traces get at least 2.
    if (s.points.size() == 1) {
      const int r = std::max(2, pixel(s.width * 1.5 + 0.5));
      const int x = pixel(s.points[0].x);
      const int y = pixel(s.points[0].y);
      GdiObject<HBRUSH> fill(CreateSolidBrush(c));
      HGDIOBJ previous_brush = SelectObject(dc, fill.handle);
      HGDIOBJ previous_pen = SelectObject(dc, GetStockObject(NULL_PEN));
      Ellipse(dc, x - r, y - r, x + r + 1, y + r + 1);
      SelectObject(dc, previous_pen);
      SelectObject(dc, previous_brush);
      return;
    }
    std::vector<POINT> points;
    points.reserve(s.points.size());
    for (const ChartPoint& p : s.points) points.push_back({pixel(p.x), pixel(p.y)});
    const LOGBRUSH brush = {BS_SOLID, c, 0};
    const int width = std::max(1, pixel(s.width + 0.5));
    GdiObject<HPEN> pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                     width, &brush, 0, nullptr));
    HGDIOBJ previous = SelectObject(dc, pen.handle);
    Polyline(dc, points.data(), static_cast<int>(points.size()));
    SelectObject(dc, previous);
  }

  void operator()(const Label& s) {
    // Indexed by the anchor's numeric value, so the order here must stay that of the anchor's
    // enumerators.
    static const UINT alignment[] = {TA_LEFT, TA_CENTER, TA_RIGHT};
    const std::wstring text = wide(s.text);
    HGDIOBJ previous = SelectObject(dc, font(s.size, s.bold));
    SetTextAlign(dc, TA_BASELINE | alignment[static_cast<int>(s.anchor)]);
    SetTextColor(dc, gdi_colour(s.colour));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, pixel(s.at.x), pixel(s.at.y), text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, previous);
  }
};

}  // namespace

bool paint_chart(const Chart& chart, Picture& out, std::string& error) {
  if (chart.width <= 0 || chart.height <= 0) {
    error = "the chart has no size";
    return false;
  }
  DrawingSurface surface(chart.width, chart.height);
  if (!surface.ready(error)) return false;
  {
    // The inner block ends the painter, and deletes its fonts, while the surface's drawing context
    // still exists.
    Painter painter(surface.dc(), chart_face().c_str());
    for (const Shape& shape : chart.shapes) std::visit(painter, shape);
  }
  surface.copy_to(out);
  return true;
}

}  // namespace gaugehost
