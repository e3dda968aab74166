// The GDI renderer and the WIC PNG writer of the preview host.

#include <wincodec.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "gdi.h"
#include "host/base/files.h"
#include "render.h"

namespace gaugehost {
namespace {

template <class Interface>
struct Com {
  Interface* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  Interface* operator->() const { return p; }
};

// The font GDI is asked for: the record's face, weight and character set, as tall as the text
// box. A face named "<face> Bold" is that face in bold. Readouts are drawn without smoothing,
// as a panel of the simulator's era draws them.
HFONT create_font(const GAUGE_STRING_LOOK& look, int scale) {  // the caller owns it
  std::string face = look.font_name ? look.font_name : "";
  int weight = look.font_weight;
  const std::string bold = " Bold";
  if (face.size() > bold.size() &&
      face.compare(face.size() - bold.size(), bold.size(), bold) == 0) {
    face.resize(face.size() - bold.size());
    if (weight < FW_BOLD) weight = FW_BOLD;
  }
  return CreateFontA(look.img_size.y * scale, 0, 0, 0, weight, FALSE, FALSE, FALSE,
                     static_cast<BYTE>(look.char_set), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

// The font of a readout's look at a scale, made once and kept for the process: a gauge draws
// dozens of readouts in a handful of fonts, many times a second in a workbench.
HFONT readout_font(const GAUGE_STRING_LOOK& look, int scale) {
  using Key = std::tuple<std::string, int32_t, uint32_t, int32_t>;
  static std::mutex guard;
  static std::map<Key, HFONT> fonts;
  const Key key{look.font_name ? look.font_name : "", look.font_weight, look.char_set,
                look.img_size.y * scale};
  const std::lock_guard<std::mutex> lock(guard);
  auto found = fonts.find(key);
  if (found == fonts.end()) found = fonts.emplace(key, create_font(look, scale)).first;
  return found->second;
}

void blit(const Bitmap& bitmap, int x, int y, int scale, std::uint32_t* canvas, int width,
          int height) {
  for (int row = 0; row < bitmap.height; ++row) {
    for (int column = 0; column < bitmap.width; ++column) {
      const std::uint32_t rgb = bitmap.rgb(column, row);
      for (int dy = 0; dy < scale; ++dy) {
        const int cy = (y + row) * scale + dy;
        if (cy < 0 || cy >= height) continue;
        for (int dx = 0; dx < scale; ++dx) {
          const int cx = (x + column) * scale + dx;
          if (cx >= 0 && cx < width) canvas[static_cast<std::size_t>(cy) * width + cx] = rgb;
        }
      }
    }
  }
}

// COM once per process; a caller that set it up already, in whichever mode, is fine too.
void start_com() {
  static const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)started;
}

}  // namespace

bool render_gauge(Host& host, const Gauge& gauge, int scale, Picture& out, std::string& error) {
  if (!gauge.installed) {
    error = std::string("gauge ") + gauge.name() + " is not installed";
    return false;
  }
  std::string why;
  const Bitmap* background = host.bitmap(gauge.module, gauge.root()->resource_id, &why);
  if (background == nullptr) {
    error = "cannot draw gauge " + std::string(gauge.name()) + ": " + why;
    return false;
  }
  const int width = background->width * scale;
  const int height = background->height * scale;

  DrawingSurface surface(width, height);
  if (!surface.ready(error)) return false;
  HDC dc = surface.dc();
  std::uint32_t* pixels = surface.pixels();
  blit(*background, 0, 0, scale, pixels, width, height);

  bool first = true;
  for (const ElementView& view : host.elements(&gauge)) {
    const ELEMENT_HEADER* e = view.element;
    if (first) {  // the root, drawn above
      first = false;
      continue;
    }
    switch (e->element_type) {
      case GAUGE_ELEMENT_STATIC_IMAGE:
        if (const Bitmap* b = host.bitmap(gauge.module, e->resource_id)) {
          GdiFlush();
          blit(*b, e->position.x, e->position.y, scale, pixels, width, height);
        }
        break;
      case GAUGE_ELEMENT_ICON: {
        const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(e);
        if (icon->image_index < 0) break;  // no image chosen: nothing drawn
        if (const Bitmap* b = host.bitmap(gauge.module, e->resource_id + icon->image_index)) {
          GdiFlush();
          blit(*b, e->position.x, e->position.y, scale, pixels, width, height);
        }
        break;
      }
      case GAUGE_ELEMENT_STRING: {
        const StringView s = host.string_view(e);
        const GAUGE_STRING_LOOK& look = *s.look;
        RECT box = {e->position.x * scale, e->position.y * scale,
                    (e->position.x + look.img_size.x) * scale,
                    (e->position.y + look.img_size.y) * scale};
        SetDCBrushColor(dc, look.bg_color);
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        if (s.text == nullptr || s.text[0] == '\0') break;
        HGDIOBJ previous_font = SelectObject(dc, readout_font(look, scale));
        SetTextColor(dc, look.fg_color);
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, s.text, -1, &box, look.draw_text_flags);
        SelectObject(dc, previous_font);
        break;
      }
    }
  }
  surface.copy_to(out);
  return true;
}

bool encode_png(const Picture& picture, std::string& out, std::string& error) {
  start_com();
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p)))) {
    error = "the imaging library (WIC) is not available";
    return false;
  }
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
  const UINT stride = static_cast<UINT>(picture.width) * 4;
  const bool encoded =
      SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p)) &&
      SUCCEEDED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame.p, nullptr)) &&
      SUCCEEDED(frame->Initialize(nullptr)) &&
      SUCCEEDED(
          frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height))) &&
      SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat32bppBGR &&
      SUCCEEDED(frame->WritePixels(
          static_cast<UINT>(picture.height), stride, stride * static_cast<UINT>(picture.height),
          reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(picture.pixels.data())))) &&
      SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  HGLOBAL memory = nullptr;
  if (!encoded || FAILED(GetHGlobalFromStream(stream.p, &memory))) {
    error = "cannot encode the picture as PNG";
    return false;
  }
  STATSTG stat = {};
  stream->Stat(&stat, STATFLAG_NONAME);
  const void* bytes = GlobalLock(memory);
  if (bytes == nullptr) {
    error = "cannot encode the picture as PNG";
    return false;
  }
  out.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  return true;
}

bool write_png(const std::string& path, const Picture& picture, std::string& error) {
  std::string bytes;
  return encode_png(picture, bytes, error) && replace_file(path, bytes, error);
}

bool snapshot_gauge(Host& host, const Gauge& gauge, const std::string& path, int scale,
                    std::string& error) {
  Picture picture;
  return render_gauge(host, gauge, scale, picture, error) && write_png(path, picture, error);
}

SelectedFace selected_face(const GAUGE_STRING_LOOK& look, int scale) {
  SelectedFace face;
  HDC dc = CreateCompatibleDC(nullptr);
  GdiObject<HFONT> font(create_font(look, scale));
  HGDIOBJ previous = SelectObject(dc, font.handle);
  char name[LF_FACESIZE] = {};
  GetTextFaceA(dc, LF_FACESIZE, name);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  face.name = name;
  // The TMPF_FIXED_PITCH bit is set for variable pitch fonts.
  face.fixed_pitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
  SIZE extent = {};
  GetTextExtentPoint32A(dc, "iiii", 4, &extent);
  face.narrow_width = extent.cx;
  GetTextExtentPoint32A(dc, "WWWW", 4, &extent);
  face.wide_width = extent.cx;
  SelectObject(dc, previous);
  DeleteDC(dc);
  return face;
}

}  // namespace gaugehost
