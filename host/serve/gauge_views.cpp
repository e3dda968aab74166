// The open gauges read as plain values, drawn, and clicked.

#include "gauge_views.h"

#include <algorithm>

#include "digest.h"
#include "host/core/core.h"
#include "host/render/render.h"
#include "module_files.h"
#include "png.h"

namespace gaugehost::serve {
namespace {

// Windows-1252, which the modules write their texts in, as UTF-8 for the page.
std::string utf8_of_1252(const char* text) {
  // Indexed by the byte less 0x80, for bytes 0x80 to 0x9F only; 0xFFFD, the replacement character,
  // fills the places where the code page has no character.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (const char* p = text; *p; ++p) {
    // Where char is signed, bytes from 0x80 up are negative; without this cast they would miss the
    // table's range test.
    const unsigned char c = static_cast<unsigned char>(*p);
    const char32_t u = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // Two bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Three bytes are enough, as the table's entries are 16 bits wide: 0x80 becomes 0x20AC and
      // is written as 0xE2 0x82 0xAC.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// The tokens an element reads, token 0 left out.
std::vector<uint32_t> tokens_read_by(const ELEMENT_HEADER* e) {
  // Both string record forms keep their three source variables right after the header.
  const MODULE_VAR* vars = nullptr;
  // For other element types the count stays 0, so the null vars is never read and the result is
  // empty.
  std::size_t count = 0;
  if (e->element_type == GAUGE_ELEMENT_STRING) {
    vars = reinterpret_cast<const ELEMENT_STRING*>(e)->source_var;
    count = 3;
  } else if (e->element_type == GAUGE_ELEMENT_ICON) {
    vars = &reinterpret_cast<const ELEMENT_ICON*>(e)->source_var;
    count = 1;
  }
  std::vector<uint32_t> tokens;
  for (std::size_t i = 0; i < count; ++i) {
    // Tokens keep the record's order and may repeat; tokens_read sorts them and drops the repeats.
    if (vars[i].id != GAUGE_TOKEN_NONE) tokens.push_back(vars[i].id);
  }
  return tokens;
}

// The foreground and background colours are left out here because they can change while the gauge
// runs; shown_element reads them anew each time.
void take_string_look(const StringView& s, ElementInfo& info) {
  info.width = s.look->img_size.x;
  info.height = s.look->img_size.y;
  // A null font name becomes an empty one, since a std::string cannot be assigned from a null
  // pointer.
  info.font = s.look->font_name ? s.look->font_name : "";
  info.weight = s.look->font_weight;
  info.charset = s.look->char_set;
  info.text_flags = s.look->draw_text_flags;
  info.max_length = s.look->max_string_length;
  info.hilite = s.look->hilite_color;
}

// One element as the page lays it out.
ElementInfo element_info(const HostDriver& host, const Gauge& gauge, const ELEMENT_HEADER* e) {
  // Index and depth keep their defaults here: they belong to the walk over the tree, and layout
  // fills them in.
  ElementInfo info;
  info.resource_id = e->resource_id;
  info.x = e->position.x;
  info.y = e->position.y;
  switch (e->element_type) {
    case GAUGE_ELEMENT_STATIC_IMAGE:
    case GAUGE_ELEMENT_ICON: {
      const bool icon = e->element_type == GAUGE_ELEMENT_ICON;
      info.kind = icon ? "icon" : "image";
      info.record = icon ? "ELEMENT_ICON" : "ELEMENT_STATIC_IMAGE";
      // When the bitmap cannot be had, the element is still listed, with width and height 0.
      if (const Bitmap* b = host.bitmap(gauge.module, e->resource_id)) {
        info.width = b->width;
        info.height = b->height;
      }
      if (icon) info.switch_count = reinterpret_cast<const ELEMENT_ICON*>(e)->switch_count;
      break;
    }
    case GAUGE_ELEMENT_STRING:
      info.kind = "string";
      // The record's name follows the gauge's header version; the element type is the same for
      // both string forms.
      info.record = gauge.version() == GAUGE_HEADER_VERSION_610
                        ? "GAUGE_ELEMENT_STRING_610 (version-610 form)"
                        : "ELEMENT_STRING";
      take_string_look(host.string_view(e), info);
      break;
    default:
      info.kind = "kind " + std::to_string(e->element_type);
      info.record = "unknown";
  }
  info.tokens = tokens_read_by(e);
  return info;
}

MouseAreaInfo mouse_area_info(const MOUSERECT& area) {
  MouseAreaInfo a;
  // Whatever is neither a parent nor a child is told as the end of a parent.
  a.kind = area.rect_type == GAUGE_MOUSE_PARENT  ? "parent"
           : area.rect_type == GAUGE_MOUSE_CHILD ? "child"
                                                 : "end of parent";
  a.x = area.relative_box.x;
  a.y = area.relative_box.y;
  a.width = area.relative_box.w;
  a.height = area.relative_box.h;
  a.cursor = area.cursor;
  a.help_id = area.help_id;
  a.clickable = takes_left_clicks(area);
  return a;
}

// Other element types, static images among them, come back as kOther instead of being skipped, so
// that the entries of states stay in step with the elements of layout.
ShownElement shown_element(const HostDriver& host, const ELEMENT_HEADER* e) {
  ShownElement s;
  if (e->element_type == GAUGE_ELEMENT_STRING) {
    const StringView v = host.string_view(e);
    s.kind = ShownElement::Kind::kString;
    // Keeps a null text apart from an empty one, which would both leave s.text empty.
    s.has_text = v.text != nullptr;
    if (v.text != nullptr) s.text = utf8_of_1252(v.text);
    s.fg = v.look->fg_color;
    s.bg = v.look->bg_color;
  } else if (e->element_type == GAUGE_ELEMENT_ICON) {
    s.kind = ShownElement::Kind::kIcon;
    s.shown = reinterpret_cast<const ELEMENT_ICON*>(e)->image_index;
  }
  return s;
}

// Everything the renderer (render/render.h) reads of a gauge, element by element in tree order.
std::uint64_t picture_digest(const HostDriver& host, const Gauge& gauge) {
  // Fields are added one at a time, not as whole records: a record's bytes would bring in padding
  // and pointer values, which can differ while the picture is the same. A field added here changes
  // the picture_key of the gauges that have it.
  Digest d;
  for (const ElementView& view : host.elements(gauge)) {
    const ELEMENT_HEADER* e = view.element;
    d.add(e->element_type);
    d.add(e->resource_id);
    d.add(e->position.x);
    d.add(e->position.y);
    if (e->element_type == GAUGE_ELEMENT_ICON) {
      d.add(reinterpret_cast<const ELEMENT_ICON*>(e)->image_index);
    } else if (e->element_type == GAUGE_ELEMENT_STRING) {
      const StringView s = host.string_view(e);
      const GAUGE_STRING_LOOK& look = *s.look;
      // add_text digests a null text and an empty one alike, as size 0, so this flag tells them
      // apart.
      d.add(s.text != nullptr);
      d.add_text(s.text);
      d.add_text(look.font_name);
      d.add(look.font_weight);
      d.add(look.char_set);
      d.add(look.img_size.x);
      d.add(look.img_size.y);
      d.add(look.draw_text_flags);
      d.add(look.fg_color);
      d.add(look.bg_color);
    }
  }
  return d.value();
}

}  // namespace

bool GaugeViews::can_render() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

// A malformed id and a gauge that is not open both give null, so callers report them alike; open
// parses the id itself to tell a bad name from a missing gauge.
Gauge* GaugeViews::find(const std::string& id) const {
  const std::optional<GaugeId> gauge = parse_gauge_id(id);
  return gauge ? host_.find_installed(*gauge) : nullptr;
}

bool GaugeViews::open(const std::string& id, std::string& error) {
  const std::optional<GaugeId> named = parse_gauge_id(id);
  if (!named) {
    error = "expected a gauge as module!gauge, not '" + id + "'";
    return false;
  }
  // The module has to be loaded before the host is asked for its gauge. On failure the error is
  // left to load, which is handed it.
  if (modules_.load(named->module, error) == nullptr) return false;
  Gauge* gauge = host_.find(*named);
  if (gauge == nullptr) {
    error = "module " + named->module + " has no gauge '" + named->gauge + "'";
    return false;
  }
  host_.install(*gauge);
  return true;
}

bool GaugeViews::close(const std::string& id, std::string& error) {
  Gauge* gauge = find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
  host_.kill(*gauge);
  return true;
}

std::vector<std::string> GaugeViews::open_gauges() const {
  std::vector<std::string> out;
  for (const Gauge* g : host_.installed_gauges()) out.push_back(HostDriver::id_of(*g).text());
  return out;
}

bool GaugeViews::layout(const std::string& id, GaugeLayout& out) const {
  Gauge* gauge = find(id);
  if (gauge == nullptr) return false;
  // Starts from an empty layout, so that a caller's reused object does not gather elements twice.
  // An unknown gauge returns before this and leaves out untouched.
  out = GaugeLayout();
  out.id = id;
  out.module = gauge->module->name;
  out.gauge = gauge->name();
  out.header_version = gauge->version();
  if (const Bitmap* root = host_.bitmap(gauge->module, gauge->root()->resource_id)) {
    out.width = root->width;
    out.height = root->height;
  }
  int index = 0;
  for (const ElementView& view : host_.elements(*gauge)) {
    ElementInfo info = element_info(host_, *gauge, view.element);
    info.index = index++;
    info.depth = view.depth;
    out.elements.push_back(std::move(info));
  }
  for (const MOUSERECT& area : host_.mouse_areas(*gauge)) {
    out.mouse_areas.push_back(mouse_area_info(area));
  }
  return true;
}

std::vector<GaugeState> GaugeViews::states() const {
  std::vector<GaugeState> out;
  for (const Gauge* gauge : host_.installed_gauges()) {
    GaugeState state;
    state.id = HostDriver::id_of(*gauge).text();
    for (const ElementView& view : host_.elements(*gauge)) {
      state.elements.push_back(shown_element(host_, view.element));
    }
    out.push_back(std::move(state));
  }
  return out;
}

std::vector<std::uint32_t> GaugeViews::tokens_read() const {
  std::vector<std::uint32_t> tokens;
  for (const Gauge* gauge : host_.installed_gauges()) {
    for (const ElementView& view : host_.elements(*gauge)) {
      const std::vector<uint32_t> read = tokens_read_by(view.element);
      tokens.insert(tokens.end(), read.begin(), read.end());
    }
  }
  // unique drops only neighbouring repeats, so the sort must come first: 7, 3, 7 becomes 3, 7, 7
  // and then 3, 7.
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

bool GaugeViews::click(const std::string& id, int x, int y, std::string& error) {
  Gauge* gauge = find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
  // A false from here leaves error as the caller passed it, unlike the false for a gauge that is
  // not open.
  return host_.click(*gauge, x, y);
}

bool GaugeViews::hit(const std::string& id, int x, int y, GaugeHit& out) const {
  const Gauge* gauge = find(id);
  if (gauge == nullptr) return false;
  // True says only that the gauge is open; what lies under the point, if anything, is in out.
  out = host_.hit(*gauge, x, y);
  return true;
}

bool GaugeViews::render(const std::string& id, const DrawSize& size, int& width, int& height,
                        std::vector<std::uint32_t>& pixels, std::string& error) {
  // Looked up before the platform split, so a gauge that is not open gets the same message in
  // either build.
  Gauge* gauge = find(id);
  if (gauge == nullptr) {
    error = "no open gauge " + id;
    return false;
  }
#ifdef _WIN32
  Picture picture;
  if (!render_gauge(host_, *gauge, size, picture, error)) {
    error = modules_.as_user_sees(error);
    return false;
  }
  // The size and pixels are written only once drawing has succeeded; after a failure the caller's
  // values are unchanged.
  width = picture.width;
  height = picture.height;
  pixels = std::move(picture.pixels);
  return true;
#else
  (void)size;
  (void)width;
  (void)height;
  (void)pixels;
  error = "this build has no GDI renderer: the page draws the gauge itself";
  return false;
#endif
}

std::optional<std::uint64_t> GaugeViews::picture_key(const std::string& id) const {
  const Gauge* gauge = find(id);
  // Nullopt and not 0, because 0 is a value a digest could have.
  if (gauge == nullptr) return std::nullopt;
  return picture_digest(host_, *gauge);
}

bool GaugeViews::bitmap_png(const std::string& module, std::uint32_t resource_id, std::string& png,
                            std::string& error) {
  // Looks only among the modules the host already has: unlike open, this does not load one from
  // the folder.
  Module* m = host_.module_named(module);
  if (m == nullptr) {
    error = "no module " + module + " is loaded";
    return false;
  }
  std::string why;
  const Bitmap* b = host_.bitmap(m, resource_id, &why);
  if (b == nullptr) {
    error = "module " + module + ": " + modules_.as_user_sees(why);  // missing, or broken
    return false;
  }
  // Widened before multiplying, so that the product is not computed in int, where a large bitmap
  // could overflow it. Pixels go row by row: with a width of 100, x 3 and y 2 land at 203.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(b->width) * b->height);
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x)
      pixels[static_cast<std::size_t>(y) * b->width + x] = b->rgb(x, y);
  }
  png = encode_png(b->width, b->height, pixels);
  // An empty result is how a failed encoding shows, and it decides the return value as well.
  if (png.empty()) error = "cannot encode bitmap " + std::to_string(resource_id);
  return !png.empty();
}

}  // namespace gaugehost::serve
