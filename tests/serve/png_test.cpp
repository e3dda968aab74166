// PNG frames and bitmaps as serve encodes them: read back chunk by chunk with zlib, every
// checksum checked, every pixel compared.

#include "host/serve/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using gaugehost::serve::encode_png;

// Encodes pictures with encode_png and reads them back through a small decoder of its own, so the
// encoder is checked against zlib and the PNG layout rather than against itself. decode walks the
// chunks, gathers the image data, inflates it and unpacks the pixels, stopping at the first fault
// with a message. The tests then compare size, pixels and chunk order.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // One 0xRRGGBB value per pixel, row by row from the top. decode appends without clearing, so
  // each call needs a fresh Decoded.
  std::vector<std::uint32_t> pixels;
  std::vector<std::string> chunks;
};

// A strict reader of what the encoder writes: signature, chunks with good checksums, 8-bit RGB
// without interlace, every row filtered "none".
::testing::AssertionResult decode(const std::string& png, Decoded& out) {
  if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
    return ::testing::AssertionFailure() << "no PNG signature";
  }
  std::string idat;
  std::size_t at = 8;
  // 12 bytes is the least a chunk takes: length, type and checksum of 4 each, with no data, as in
  // IEND.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size())
      return ::testing::AssertionFailure() << type << " runs past the end";
    const auto* bytes = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    // The checksum covers the type and the data but not the length field, hence the start at + 4
    // and the 4 + length bytes.
    if (crc32(0, bytes, 4 + length) != be32(png, at + 8 + length)) {
      return ::testing::AssertionFailure() << "bad checksum of " << type;
    }
    out.chunks.push_back(type);
    if (type == "IHDR") {
      out.width = be32(png, at + 8);
      out.height = be32(png, at + 12);
      // The explicit length 5 keeps the zero bytes, at which a plain literal would end.
      if (png.substr(at + 16, 5) != std::string("\x08\x02\x00\x00\x00", 5)) {
        return ::testing::AssertionFailure() << "not 8-bit RGB, deflate, no interlace";
      }
    } else if (type == "IDAT") {
      // Joined before inflating, since PNG lets one zlib stream run over several IDAT chunks.
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (at != png.size()) return ::testing::AssertionFailure() << "bytes after the last chunk";
  const std::size_t row = 1 + out.width * 3;
  std::vector<Bytef> raw(row * out.height);
  // Capacity going in, bytes written coming out: too much data makes uncompress fail, and too
  // little shows as a size that differs.
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) != Z_OK ||
      raw_size != raw.size()) {
    return ::testing::AssertionFailure() << "the image data does not inflate to its size";
  }
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const Bytef* r = raw.data() + y * row;
    if (r[0] != 0)
      return ::testing::AssertionFailure() << "row " << y << " has filter " << int(r[0]);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // Byte 0 of a row is its filter, so pixel x starts at 1 + 3x: pixel 2 is bytes 7, 8 and 9.
      out.pixels.push_back((std::uint32_t(r[1 + 3 * x]) << 16) |
                           (std::uint32_t(r[2 + 3 * x]) << 8) | r[3 + 3 * x]);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Png, PicturesReadBackPixelForPixel) {
  struct Case {
    int width;
    int height;
  };
  const Case cases[] = {{1, 1}, {3, 2}, {7, 5}, {508, 85}, {1016, 170}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(c.width) * c.height);
    // Every channel takes many values, and neighbours differ.
    for (std::size_t p = 0; p < pixels.size(); ++p) {
      // Masked to 24 bits because the picture has no fourth channel to bring a top byte back.
      // Pixels 0, 1 and 2 become 0, 0x3779B1 and 0x6EF362.
      pixels[p] = static_cast<std::uint32_t>((p * 2654435761u) & 0xFFFFFF);
    }
    Decoded d;
    ASSERT_TRUE(decode(encode_png(c.width, c.height, pixels), d)) << "case " << i;
    EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.width)) << "case " << i;
    EXPECT_EQ(d.height, static_cast<std::uint32_t>(c.height)) << "case " << i;
    EXPECT_EQ(d.pixels, pixels) << "case " << i;
    EXPECT_EQ(d.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << "case " << i;
  }
}

TEST(Png, FlatGaugeAreasCompress) {
  // A panel is mostly flat colour: its PNG must be far smaller than its pixels.
  std::vector<std::uint32_t> pixels(1016 * 170, 0x606060);
  for (int x = 0; x < 1016; ++x) pixels[85 * 1016 + x] = 0x00FF00;
  const std::string png = encode_png(1016, 170, pixels);
  Decoded d;
  ASSERT_TRUE(decode(png, d));
  EXPECT_EQ(d.pixels, pixels);
  // Three bytes a pixel make 518160, so the PNG must stay under 10363 bytes, about a fiftieth.
  EXPECT_LT(png.size(), pixels.size() * 3 / 50);
}

TEST(Png, PicturesThatAreNotOneGiveNothing) {
  struct Case {
    int width;
    int height;
    std::size_t pixels;
  };
  // The zero sizes come with a matching count of 0 pixels, so the size itself must be refused; 2
  // by 2 needs 4 pixels and gets one too few, then one too many.
  const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {-1, 1, 1}, {2, 2, 3}, {2, 2, 5}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(
        encode_png(cases[i].width, cases[i].height, std::vector<std::uint32_t>(cases[i].pixels, 0)),
        "")
        << "case " << i;
  }
}

}  // namespace
