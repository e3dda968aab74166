// The open gauges of the workbench as plain values: their layout (elements, mouse areas), what
// they show after an update, what lies under a point and what a click does there, a digest of
// what their picture is drawn from, their drawing, and their modules' bitmaps. Gauges are named
// by their panel-configuration ids ("corvane!us"). Host thread only.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/host_driver.h"
#include "host/render/draw_size.h"

namespace gaugehost::serve {

class ModuleFiles;

// One element of a gauge tree, as the page lays it out. Static: taken once per opened gauge.
struct ElementInfo {
  int index = 0;  // in tree order, as a dump counts
  int depth = 0;
  std::string kind;    // "image", "icon", "string", or "kind N" for one the host does not know
  std::string record;  // the record type: ELEMENT_STATIC_IMAGE, ELEMENT_STRING, ...
  std::uint32_t resource_id = 0;
  int x = 0;
  int y = 0;
  int width = 0;  // image and icon: of the bitmap (an icon's first); string: the text box
  int height = 0;
  // Strings: the look (colours may change while the gauge runs: see ShownElement).
  std::string font;
  int weight = 0;
  std::uint32_t charset = 0;
  std::uint32_t text_flags = 0;
  std::uint32_t max_length = 0;
  std::uint32_t hilite = 0;
  // Icons.
  std::uint32_t switch_count = 0;
  std::vector<std::uint32_t> tokens;  // source variables read, token 0 left out
};

struct MouseAreaInfo {
  std::string kind;  // "parent", "child", "end of parent"
  int x = 0;         // a box of all zeros covers the whole gauge
  int y = 0;
  int width = 0;
  int height = 0;
  int cursor = 0;  // -1 none, 5 hand
  std::uint32_t help_id = 0;
  bool clickable = false;  // a child with a callback for left single clicks
};

struct GaugeLayout {
  std::string id;  // "module!gauge"
  std::string module;
  std::string gauge;
  std::uint32_t header_version = 0;
  int width = 0;  // of the root bitmap
  int height = 0;
  std::vector<ElementInfo> elements;
  std::vector<MouseAreaInfo> mouse_areas;  // empty while none is registered
};

// What an element shows after an update: what changes from update to update, per element in
// tree order.
struct ShownElement {
  enum class Kind { kOther, kString, kIcon } kind = Kind::kOther;
  bool has_text = false;
  std::string text;  // UTF-8 (the modules write Windows-1252)
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  int shown = -1;  // icon: the image index shown, -1 for none
};

struct GaugeState {
  std::string id;
  std::vector<ShownElement> elements;
};

class GaugeViews {
 public:
  // Gauges are opened from the modules of `modules`, loading a module of the folder if need be.
  GaugeViews(HostDriver& host, ModuleFiles& modules) : host_(host), modules_(modules) {}

  static bool can_render();  // whether this build draws through GDI

  bool open(const std::string& id, std::string& error);
  bool close(const std::string& id, std::string& error);
  std::vector<std::string> open_gauges() const;
  bool layout(const std::string& id, GaugeLayout& out) const;
  std::vector<GaugeState> states() const;
  // Every token that an open gauge's elements read, in ascending order.
  std::vector<std::uint32_t> tokens_read() const;

  bool click(const std::string& id, int x, int y, std::string& error);
  bool hit(const std::string& id, int x, int y, GaugeHit& out) const;

  // The gauge as snapshot draws it, at a size (Windows build only): pixels 0x00RRGGBB, rows
  // top-down. Encoding them is left to the caller, off the host thread.
  bool render(const std::string& id, const DrawSize& size, int& width, int& height,
              std::vector<std::uint32_t>& pixels, std::string& error);
  // A digest of everything the picture of an open gauge is drawn from (its elements' places,
  // bitmaps, icons shown, texts and looks): the same digest, the same picture at any size.
  // Nullopt for a gauge that is not open.
  std::optional<std::uint64_t> picture_key(const std::string& id) const;
  // A module's bitmap resource as PNG.
  bool bitmap_png(const std::string& module, std::uint32_t resource_id, std::string& png,
                  std::string& error);

 private:
  Gauge* find(const std::string& id) const;

  HostDriver& host_;
  ModuleFiles& modules_;
};

}  // namespace gaugehost::serve
