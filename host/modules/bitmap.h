// Bitmaps as the preview host holds them: 8-bit palette images, rows top-down.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gaugehost {

struct Bitmap {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  bool bottom_up = false;              // how the rows were stored
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint8_t> pixels;    // palette indices, width * height, top row first

  std::uint32_t rgb(int x, int y) const {
    return palette[pixels[static_cast<std::size_t>(y) * width + x]];
  }
};

// Reads a device-independent bitmap: an 8-bit, uncompressed BITMAPINFOHEADER with its palette
// and rows, as a bitmap resource holds it (dib) or as a .bmp file holds it after its file
// header (file). Returns false with a reason for anything else.
bool parse_dib(const std::uint8_t* data, std::size_t size, Bitmap& out, std::string& error);
bool parse_bmp_file(const std::vector<std::uint8_t>& file, Bitmap& out, std::string& error);

}  // namespace gaugehost
