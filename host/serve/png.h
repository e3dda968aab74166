// PNG encoding of pictures for the browser: gauge frames (Windows build) and module bitmaps.
// zlib does the compression; the encoder writes the chunks itself, 8-bit RGB, no interlace.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gaugehost::serve {

// Encodes width x height pixels 0x00RRGGBB, rows top-down, as a PNG file's bytes.
// An empty picture or one whose pixel count does not match gives an empty string.
std::string encode_png(int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace gaugehost::serve
