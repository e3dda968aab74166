#include "host_driver.h"

#include <cmath>

namespace gaugehost {

std::optional<GaugeId> parse_gauge_id(const std::string& text) {
  const std::size_t bang = text.find('!');
  if (bang == std::string::npos || bang == 0 || bang + 1 == text.size()) return std::nullopt;
  return GaugeId{text.substr(0, bang), text.substr(bang + 1)};
}

int32_t data_block_word(FLOAT64 value) {
  if (std::isnan(value)) return 0;
  const FLOAT64 rounded = std::nearbyint(value);
  if (rounded >= 2147483647.0) return 2147483647;
  if (rounded <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(rounded);
}

void HostDriver::unload(Module* module) {
  switches_.forget(module);
  host_.unload(module);
}

GaugeId HostDriver::id_of(const Gauge& gauge) { return {gauge.module->name, gauge.name()}; }

Gauge* HostDriver::find(const GaugeId& id) const {
  Module* module = host_.module_named(id.module);
  return module ? host_.gauge(module, id.gauge) : nullptr;
}

Gauge* HostDriver::find_installed(const GaugeId& id) const {
  Gauge* gauge = find(id);
  return gauge != nullptr && gauge->installed ? gauge : nullptr;
}

void HostDriver::set_word(std::size_t index, int32_t value) {
  if (index < kDataBlockWords) host_.set_word(index, value);
}

void HostDriver::put(const Target& target, FLOAT64 value) {
  if (target.word) {
    set_word(target.index, data_block_word(value));
  } else {
    set_var(target.index, value);
  }
}

void HostDriver::put_row(const std::vector<Target>& columns, const TrackRow& row) {
  const Target* const targets = columns.data();
  const std::optional<FLOAT64>* const cells = row.cells.data();
  const std::size_t count = row.cells.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!cells[i]) continue;
    if (targets[i].word) {
      set_word(targets[i].index, data_block_word(*cells[i]));
    } else {
      host_.set_var(targets[i].index, *cells[i]);
    }
  }
}

std::vector<SwitchWatch::Notice> HostDriver::update() {
  host_.update_cycle();
  return switches_.after_update();
}

bool HostDriver::click(Gauge& gauge, int x, int y, const std::string& tag) {
  if (!host_.click(&gauge, x, y)) return false;
  switches_.clicked(gauge, x, y, tag);
  return true;
}

namespace {

// The size an element is drawn at: a string's text box, an image's bitmap, the bitmap an icon
// shows (its first while it shows none).
GAUGE_POINT drawn_size(Host& host, const Gauge& gauge, const ELEMENT_HEADER* e) {
  if (e->element_type == GAUGE_ELEMENT_STRING) return host.string_view(e).look->img_size;
  if (e->element_type != GAUGE_ELEMENT_STATIC_IMAGE && e->element_type != GAUGE_ELEMENT_ICON) {
    return {0, 0};
  }
  uint32_t id_shown = e->resource_id;
  if (e->element_type == GAUGE_ELEMENT_ICON) {
    const int32_t shown = reinterpret_cast<const ELEMENT_ICON*>(e)->image_index;
    if (shown > 0) id_shown += static_cast<uint32_t>(shown);
  }
  const Bitmap* b = host.bitmap(gauge.module, id_shown);
  return b ? GAUGE_POINT{b->width, b->height} : GAUGE_POINT{0, 0};
}

}  // namespace

GaugeHit HostDriver::hit(const Gauge& gauge, int x, int y) const {
  GaugeHit out;
  out.help_id = host_.tooltip(&gauge, x, y);
  if (const MOUSERECT* area = host_.click_area(&gauge, x, y)) {
    out.cursor = area->cursor;
    out.clickable = true;
  }
  // Elements are drawn in tree order, so the last that covers the point is on top.
  int index = 0;
  for (const ElementView& view : host_.elements(&gauge)) {
    const ELEMENT_HEADER* e = view.element;
    const GAUGE_POINT size = drawn_size(host_, gauge, e);
    if (x >= e->position.x && y >= e->position.y && x < e->position.x + size.x &&
        y < e->position.y + size.y) {
      out.element = index;
    }
    ++index;
  }
  return out;
}

}  // namespace gaugehost
