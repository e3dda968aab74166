// libFuzzer target: bitmaps, as a module's resources and the native build's .bmp files hold
// them. Any bytes are read both ways; a bitmap that is accepted has every pixel's palette entry.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/modules/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gaugehost::Bitmap bitmap;
  std::string error;
  if (gaugehost::parse_dib(data, size, bitmap, error)) {
    if (bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height) {
      std::abort();
    }
    std::uint32_t sum = 0;
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) sum += bitmap.rgb(x, y);
    }
    (void)sum;
  }
  const std::vector<std::uint8_t> file(data, data + size);
  gaugehost::Bitmap from_file;
  gaugehost::parse_bmp_file(file, from_file, error);
  return 0;
}
