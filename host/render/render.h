// Drawing gauges as the simulator would (Windows build): the module's own bitmaps, and each
// readout's text through GDI in its record's font, weight, character set, drawing flags,
// colours and text box; PNG files written through the platform's imaging library (WIC).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw_size.h"
#include "host/core/host_driver.h"

namespace gaugehost {

// An image in 32-bit pixels 0x00RRGGBB, rows top-down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Draws the gauge at a size: its bitmaps stretched pixel for pixel (each picture pixel shows the
// gauge pixel under its centre), and each readout in a font as tall as its stretched box, wider
// or narrower by as much as the box is stretched more across than down. At a whole scale every
// gauge pixel becomes scale x scale picture pixels.
bool render_gauge(const HostDriver& host, const Gauge& gauge, const DrawSize& size, Picture& out,
                  std::string& error);
inline bool render_gauge(const HostDriver& host, const Gauge& gauge, int scale, Picture& out,
                         std::string& error) {
  return render_gauge(host, gauge, DrawSize{scale, 0, 0}, out, error);
}

// A picture as the bytes of a PNG file (WIC, Windows build).
bool encode_png(const Picture& picture, std::string& out, std::string& error);

// Writes a picture as PNG; the file appears whole or not at all.
bool write_png(const std::string& path, const Picture& picture, std::string& error);

// render_gauge then write_png: the snapshot command of scenario scripts.
bool snapshot_gauge(const HostDriver& host, const Gauge& gauge, const std::string& path,
                    const DrawSize& size, std::string& error);

// The face GDI actually selects for a readout's look at a scale, and whether it is fixed pitch.
struct SelectedFace {
  std::string name;
  bool fixed_pitch = false;
  int narrow_width = 0;  // of "iiii" as drawn
  int wide_width = 0;    // of "WWWW"
};
SelectedFace selected_face(const GAUGE_STRING_LOOK& look, int scale);

}  // namespace gaugehost
