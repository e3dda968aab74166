// The size a gauge is drawn at, as a snapshot or a workbench frame asks for it: the gauge's own
// size times a whole scale, or stretched to a width and height in pixels, as the simulator
// stretches a gauge to the w, h of its panel configuration line.

#pragma once

namespace gaugehost {

// The largest side of a picture the renderer draws, in pixels.
constexpr int kMaxPictureSide = 4096;

struct DrawSize {
  int scale = 1;   // used when neither side is given
  int width = 0;   // 0: from the height, in the gauge's proportions
  int height = 0;  // 0: from the width, likewise
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The picture's size for a gauge whose root bitmap is own_width x own_height (both above 0).
// A side left out follows the other, rounded to the nearest pixel as a panel configuration's
// missing height is.
inline PixelSize pixel_size(const DrawSize& size, int own_width, int own_height) {
  const long long w = own_width;
  const long long h = own_height;
  if (size.width <= 0 && size.height <= 0) {
    return {static_cast<int>(w * size.scale), static_cast<int>(h * size.scale)};
  }
  if (size.height <= 0) return {size.width, static_cast<int>((2 * size.width * h + w) / (2 * w))};
  if (size.width <= 0) return {static_cast<int>((2 * size.height * w + h) / (2 * h)), size.height};
  return {size.width, size.height};
}

}  // namespace gaugehost
