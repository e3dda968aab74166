/*
 * Decodes uncompressed 8-bit bitmaps into a 256-entry palette and unpadded rows, top row first.
 * parse_bmp_file checks for the file header and steps over it, then parse_dib does the rest, as it
 * can for data that never had one. Every check on the header comes before the output is touched,
 * so a refused bitmap leaves it as it was.
 */
#include "bitmap.h"

#include <cstring>

namespace gaugehost {
namespace {

// Takes the bytes lowest first, whatever the alignment of p. The top byte is cast before its
// shift, which could otherwise run into an int's sign bit.
std::uint32_t u32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::size_t kInfoHeader = 40;
constexpr std::size_t kFileHeader = 14;
constexpr int kMaxSide = 4096;

}  // namespace

bool parse_dib(const std::uint8_t* data, std::size_t size, Bitmap& out, std::string& error) {
  // Every size is taken in 64 bits and held against the bytes there are: in the 32-bit build a
  // size_t sum of a large header size and the palette would wrap round to a small number.
  const std::uint64_t available = size;
  // The fixed offsets read below end at byte 36, within this minimum.
  if (available < kInfoHeader) {
    error = "not a bitmap: " + std::to_string(size) + " bytes, less than an info header";
    return false;
  }
  const std::uint64_t header_size = u32(data);
  const std::int32_t width = static_cast<std::int32_t>(u32(data + 4));
  const std::int32_t height = static_cast<std::int32_t>(u32(data + 8));
  const std::uint16_t bits = u16(data + 14);
  const std::uint32_t compression = u32(data + 16);
  std::uint64_t colours = u32(data + 32);
  if (header_size < kInfoHeader || header_size > available) {
    error = "not a bitmap: its header claims " + std::to_string(header_size) + " bytes of " +
            std::to_string(size);
    return false;
  }
  if (bits != 8 || compression != 0) {
    error = "only uncompressed 8-bit bitmaps are supported";
    return false;
  }
  // A negative height marks rows stored top first. The side limit also keeps the pixel count to
  // 4096 * 4096.
  if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide) {
    error = "bitmap size out of range";
    return false;
  }
  // Zero in the header stands for the full palette.
  if (colours == 0) colours = 256;
  if (colours > 256) {
    error = "palette larger than 256 entries";
    return false;
  }
  const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  // Stored rows are padded to a multiple of four bytes: a width of 5 takes 8.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) & ~std::uint64_t{3};
  const std::uint64_t palette_at = header_size;
  const std::uint64_t pixels_at = palette_at + 4 * colours;
  // The first test keeps the subtraction in the second from wrapping below zero. With a 40-byte
  // header and 256 colours the pixels start at 1064.
  if (pixels_at > available || stride * rows > available - pixels_at) {
    error = "bitmap data shorter than its header says";
    return false;
  }
  out.width = width;
  out.height = static_cast<int>(rows);
  out.bits_per_pixel = bits;
  out.bottom_up = height > 0;
  // Filling all 256 entries gives every pixel byte a colour, black where the palette is shorter.
  out.palette.assign(256, 0);
  for (std::uint64_t i = 0; i < colours; ++i) {
    const std::uint8_t* q = data + palette_at + 4 * i;  // blue, green, red, reserved
    out.palette[i] = (static_cast<std::uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
  }
  out.pixels.resize(static_cast<std::size_t>(width) * rows);
  for (std::uint64_t y = 0; y < rows; ++y) {
    // With three rows stored bottom-up, output row 0 comes from stored row 2.
    const std::uint64_t stored_row = out.bottom_up ? rows - 1 - y : y;
    std::memcpy(&out.pixels[y * static_cast<std::uint64_t>(width)],
                data + pixels_at + stride * stored_row, static_cast<std::size_t>(width));
  }
  return true;
}

bool parse_bmp_file(const std::vector<std::uint8_t>& file, Bitmap& out, std::string& error) {
  if (file.size() < kFileHeader || file[0] != 'B' || file[1] != 'M') {
    error = "not a .bmp file";
    return false;
  }
  return parse_dib(file.data() + kFileHeader, file.size() - kFileHeader, out, error);
}

}  // namespace gaugehost
