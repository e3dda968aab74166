// The GDI renderer and the WIC PNG writer of the preview host.

#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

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

// Where gauge pixels land along one axis of a picture: picture pixel p shows the gauge pixel
// under its centre, floor((2p + 1) * own / (2 * size)). At a whole scale s that is p / s, and
// gauge pixel v begins at picture pixel v * s.
long long floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Axis {
  long long own;   // gauge pixels
  long long size;  // picture pixels
  // The first picture pixel that shows gauge pixel v or one after it.
  int edge(long long v) const { return static_cast<int>(-floor_div(own - 2 * v * size, 2 * own)); }
  int source(long long p) const { return static_cast<int>(floor_div((2 * p + 1) * own, 2 * size)); }
};

struct Mapping {
  Axis x;
  Axis y;
  // Whether the gauge is stretched alike across and down.
  bool even() const { return x.size * y.own == y.size * x.own; }
};

// The face GDI selects when asked for face.
std::string selected_face_name(const std::string& face) {
  HDC dc = CreateCompatibleDC(nullptr);
  GdiObject<HFONT> font(CreateFontA(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  HGDIOBJ previous = SelectObject(dc, font.handle);
  char name[LF_FACESIZE] = {};
  GetTextFaceA(dc, LF_FACESIZE, name);
  SelectObject(dc, previous);
  DeleteDC(dc);
  return name;
}

// The faces of the Windows core fonts beside their metric-compatible twins.
constexpr std::pair<const char*, const char*> kMetricTwins[] = {
    {"Courier New", "Liberation Mono"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
};

struct FaceChoice {
  std::string face;  // to ask GDI for
  std::string twin;  // the metric-compatible face, if the face has one
  bool missing = false;
  bool told = false;
};

FaceChoice choose_face(const std::string& face) {
  FaceChoice choice{face, "", false, false};
  if (face.empty() || lstrcmpiA(selected_face_name(face).c_str(), face.c_str()) == 0) {
    return choice;
  }
  choice.missing = true;
  for (const auto& [windows_face, twin] : kMetricTwins) {
    if (lstrcmpiA(face.c_str(), windows_face) != 0) continue;
    choice.twin = twin;
    if (lstrcmpiA(selected_face_name(twin).c_str(), twin) == 0) choice.face = twin;
  }
  return choice;
}

void tell_missing_face(const std::string& face, const FaceChoice& choice) {
  const std::string drawn =
      choice.face != face ? choice.face + ", its metric-compatible twin" : selected_face_name(face);
  const std::string nor_twin =
      choice.twin.empty() || choice.face != face
          ? ""
          : ", nor its metric-compatible twin " + choice.twin + " (Debian: fonts-liberation)";
  std::fprintf(stderr, "gaugehost: the system has no \"%s\" font%s; readouts are drawn in %s\n",
               face.c_str(), nor_twin.c_str(), drawn.c_str());
}

// The font GDI is asked for: the record's face (or the face that stands in for it), weight and
// character set, height pixels tall and width wide on average (0: the face's own width at that
// height). A face named "<face> Bold" is that face in bold. Readouts are drawn without smoothing,
// as a panel of the simulator's era draws them.
HFONT create_font(const GAUGE_STRING_LOOK& look, int height, int width) {  // the caller owns it
  std::string face = look.font_name ? look.font_name : "";
  int weight = look.font_weight;
  const std::string_view bold = " Bold";
  if (face.size() > bold.size() && std::string_view(face).ends_with(bold)) {
    face.resize(face.size() - bold.size());
    if (weight < FW_BOLD) weight = FW_BOLD;
  }
  face = available_face(face, true);
  return CreateFontA(height, width, 0, 0, weight, FALSE, FALSE, FALSE,
                     static_cast<BYTE>(look.char_set), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

struct KeptFont {
  HFONT font = nullptr;
  int average_width = 0;  // as GDI made it
};

// A readout font, made once and kept for the process: a gauge draws dozens of readouts in a
// handful of fonts, many times a second in a workbench.
KeptFont kept_font(const GAUGE_STRING_LOOK& look, int height, int width) {
  using Key = std::tuple<std::string, int32_t, uint32_t, int, int>;
  static std::mutex guard;
  static std::map<Key, KeptFont> fonts;
  const Key key{look.font_name ? look.font_name : "", look.font_weight, look.char_set, height,
                width};
  const std::lock_guard<std::mutex> lock(guard);
  auto found = fonts.find(key);
  if (found == fonts.end()) {
    KeptFont kept;
    kept.font = create_font(look, height, width);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, kept.font);
    TEXTMETRICA metrics = {};
    if (GetTextMetricsA(dc, &metrics)) kept.average_width = metrics.tmAveCharWidth;
    SelectObject(dc, previous);
    DeleteDC(dc);
    found = fonts.emplace(key, kept).first;
  }
  return found->second;
}

// The font of a readout's look in a gauge drawn through m: as tall as its box is stretched, and
// where the gauge is stretched more across than down (or less), as much wider (or narrower).
HFONT readout_font(const GAUGE_STRING_LOOK& look, const Mapping& m) {
  const int height = static_cast<int>((2 * look.img_size.y * m.y.size + m.y.own) / (2 * m.y.own));
  const KeptFont natural = kept_font(look, height, 0);
  if (m.even() || natural.average_width <= 0) return natural.font;
  const long long across = natural.average_width * m.x.size * m.y.own;
  const long long down = m.y.size * m.x.own;
  const int width = static_cast<int>((2 * across + down) / (2 * down));
  return width == natural.average_width || width <= 0 ? natural.font
                                                      : kept_font(look, height, width).font;
}

void blit(const Bitmap& bitmap, int x, int y, const Mapping& m, std::uint32_t* canvas) {
  const int width = static_cast<int>(m.x.size);
  const int height = static_cast<int>(m.y.size);
  const int left = std::max(0, m.x.edge(x));
  const int right = std::min(width, m.x.edge(static_cast<long long>(x) + bitmap.width));
  const int top = std::max(0, m.y.edge(y));
  const int bottom = std::min(height, m.y.edge(static_cast<long long>(y) + bitmap.height));
  for (int cy = top; cy < bottom; ++cy) {
    const int row = m.y.source(cy) - y;
    std::uint32_t* line = canvas + static_cast<std::size_t>(cy) * width;
    for (int cx = left; cx < right; ++cx) line[cx] = bitmap.rgb(m.x.source(cx) - x, row);
  }
}

// COM once per process; a caller that set it up already, in whichever mode, is fine too.
void start_com() {
  static const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)started;
}

// One element over the picture drawn so far: a bitmap (an image, or an icon's image chosen)
// blitted into the pixels, or a readout's box filled and its text drawn through the DC.
void draw_element(const HostDriver& host, const Gauge& gauge, const ELEMENT_HEADER& element,
                  const Mapping& m, HDC dc, std::uint32_t* pixels) {
  const ELEMENT_HEADER* e = &element;
  switch (e->element_type) {
    case GAUGE_ELEMENT_STATIC_IMAGE:
      if (const Bitmap* b = host.bitmap(gauge.module, e->resource_id)) {
        GdiFlush();
        blit(*b, e->position.x, e->position.y, m, pixels);
      }
      break;
    case GAUGE_ELEMENT_ICON: {
      const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(e);
      if (icon->image_index < 0) break;  // no image chosen: nothing drawn
      if (const Bitmap* b = host.bitmap(gauge.module, e->resource_id + icon->image_index)) {
        GdiFlush();
        blit(*b, e->position.x, e->position.y, m, pixels);
      }
      break;
    }
    case GAUGE_ELEMENT_STRING: {
      const StringView s = host.string_view(e);
      const GAUGE_STRING_LOOK& look = *s.look;
      RECT box = {m.x.edge(e->position.x), m.y.edge(e->position.y),
                  m.x.edge(static_cast<long long>(e->position.x) + look.img_size.x),
                  m.y.edge(static_cast<long long>(e->position.y) + look.img_size.y)};
      SetDCBrushColor(dc, look.bg_color);
      FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      if (s.text == nullptr || s.text[0] == '\0') break;
      HGDIOBJ previous_font = SelectObject(dc, readout_font(look, m));
      SetTextColor(dc, look.fg_color);
      SetBkMode(dc, TRANSPARENT);
      DrawTextA(dc, s.text, -1, &box, look.draw_text_flags);
      SelectObject(dc, previous_font);
      break;
    }
  }
}

}  // namespace

std::string available_face(const std::string& face, bool tell) {
  static std::mutex guard;
  static std::map<std::string, FaceChoice> chosen;
  const std::lock_guard<std::mutex> lock(guard);
  auto found = chosen.find(face);
  if (found == chosen.end()) found = chosen.emplace(face, choose_face(face)).first;
  FaceChoice& choice = found->second;
  if (tell && choice.missing && !choice.told) {
    tell_missing_face(face, choice);
    choice.told = true;
  }
  return choice.face;
}

bool render_gauge(const HostDriver& host, const Gauge& gauge, const DrawSize& size, Picture& out,
                  std::string& error) {
  if (!gauge.installed) {
    error = std::string("gauge ") + gauge.name() + " is not installed";
    return false;
  }
  std::string why;
  const Bitmap* background = host.bitmap(gauge.module, gauge.root()->resource_id, &why);
  if (background == nullptr || background->width <= 0 || background->height <= 0) {
    error = "cannot draw gauge " + std::string(gauge.name()) + ": " +
            (why.empty() ? "its root bitmap is empty" : why);
    return false;
  }
  const PixelSize pixels_wanted = pixel_size(size, background->width, background->height);
  const int width = pixels_wanted.width;
  const int height = pixels_wanted.height;
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    error = "cannot draw gauge " + std::string(gauge.name()) + " at " + std::to_string(width) +
            " x " + std::to_string(height) + " pixels: each side is 1 to " +
            std::to_string(kMaxPictureSide);
    return false;
  }
  const Mapping m{{background->width, width}, {background->height, height}};

  DrawingSurface surface(width, height);
  if (!surface.ready(error)) return false;
  HDC dc = surface.dc();
  std::uint32_t* pixels = surface.pixels();
  blit(*background, 0, 0, m, pixels);

  bool first = true;
  for (const ElementView& view : host.elements(gauge)) {
    if (first) {  // the root, drawn above
      first = false;
      continue;
    }
    draw_element(host, gauge, *view.element, m, dc, pixels);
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

bool snapshot_gauge(const HostDriver& host, const Gauge& gauge, const std::string& path,
                    const DrawSize& size, std::string& error) {
  Picture picture;
  return render_gauge(host, gauge, size, picture, error) && write_png(path, picture, error);
}

SelectedFace selected_face(const GAUGE_STRING_LOOK& look, int scale) {
  SelectedFace face;
  HDC dc = CreateCompatibleDC(nullptr);
  GdiObject<HFONT> font(create_font(look, look.img_size.y * scale, 0));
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
