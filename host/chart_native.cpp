// Native build: no PNG charts (drawing them takes GDI); SVG charts are written by chart.cpp.

#include "chart.h"

namespace gaugehost {

namespace {
constexpr const char* kNoPainter =
    "PNG charts need the Windows build (gaugehost.exe); this build writes .svg charts";
}

bool paint_chart(const Chart&, Picture&, std::string& error) {
  error = kNoPainter;
  return false;
}

bool write_chart_png(const Chart&, const std::string&, std::string& error) {
  error = kNoPainter;
  return false;
}

}  // namespace gaugehost
