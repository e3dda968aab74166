// Native build: no pictures (painting and PNG encoding take GDI and WIC); charts are written as
// SVG, which chart_svg.cpp makes in both builds.

#include "chart.h"
#include "host/render/render.h"

namespace gaugehost {

bool paint_chart(const Chart&, Picture&, std::string& error) {
  error = "PNG charts need the Windows build (gaugehost.exe); this build writes .svg charts";
  return false;
}

bool encode_png(const Picture&, std::string&, std::string& error) {
  error = "PNG pictures need the Windows build (gaugehost.exe)";
  return false;
}

}  // namespace gaugehost
