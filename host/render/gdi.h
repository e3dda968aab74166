// What the preview host's GDI code shares (Windows build): a GDI object released when it goes out
// of scope, the 32-bit drawing surface that snapshots and charts are painted on, and the choice of
// a face that the system may lack.

#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "render.h"

namespace gaugehost {

template <class Handle>
struct GdiObject {
  Handle handle;
  explicit GdiObject(Handle h) : handle(h) {}
  ~GdiObject() {
    if (handle) DeleteObject(handle);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
};

// The face to ask GDI for in place of face: face itself where the system has it, else its
// metric-compatible twin where the system has that (a Wine prefix without the Windows fonts has
// the Liberation faces, whose every glyph is as wide as the face's own), else face, for GDI to
// choose. GDI names another face for one it lacks, so "has it" is: GDI selects a face of that
// name. With tell, the first choice for a missing face is said on standard error, once a process.
std::string available_face(const std::string& face, bool tell);

// A memory drawing context with a top-down 32-bit bitmap of width x height selected into it.
class DrawingSurface {
 public:
  DrawingSurface(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr || bits == nullptr) return;
    pixels_ = static_cast<std::uint32_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
  }
  ~DrawingSurface() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  DrawingSurface(const DrawingSurface&) = delete;
  DrawingSurface& operator=(const DrawingSurface&) = delete;

  // Whether the surface was made; if not, error says so.
  bool ready(std::string& error) const {
    if (pixels_ != nullptr) return true;
    error = dc_ == nullptr ? "no drawing context" : "cannot make a drawing surface";
    return false;
  }
  HDC dc() const { return dc_; }
  // 0x00RRGGBB pixels, rows top-down; GDI's pending drawing must be flushed before reading them.
  std::uint32_t* pixels() const { return pixels_; }

  // What was drawn, as a picture.
  void copy_to(Picture& out) const {
    GdiFlush();
    out.width = width_;
    out.height = height_;
    out.pixels.resize(static_cast<std::size_t>(width_) * height_);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = pixels_[i] & 0x00FFFFFF;
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
};

}  // namespace gaugehost
