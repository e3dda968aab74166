/*
 * Reads a gauge's current state through the const Host and formats it in one pass over its
 * elements, choosing the line's form by element type. Lines are built in one reused fixed buffer
 * and appended to the result; a string element's text goes to the result directly.
 */
#include "dump.h"

#include <cmath>
#include <cstdio>

#include "host/base/escape.h"

namespace gaugehost {

std::string dump_gauge(const Host& host, const Gauge& gauge) {
  char line[256];
  // The tick is floored because %.0f alone rounds: a counter of 18.7 prints as 18, not 19.
  std::snprintf(line, sizeof line, "gauge %s (%s, version %u) tick %.0f\n", gauge.name(),
                gauge.module->name.c_str(), static_cast<unsigned>(gauge.version()),
                std::floor(host.tick()));
  std::string out = line;
  int index = 0;
  for (const ElementView& view : host.elements(&gauge)) {
    const ELEMENT_HEADER* e = view.element;
    const unsigned id = e->resource_id;
    switch (e->element_type) {
      case GAUGE_ELEMENT_STATIC_IMAGE:
        std::snprintf(line, sizeof line, "  %2d image  0x%04X at %d,%d\n", index, id, e->position.x,
                      e->position.y);
        out += line;
        break;
      case GAUGE_ELEMENT_ICON: {
        const int32_t shown = reinterpret_cast<const ELEMENT_ICON*>(e)->image_index;
        // The image index is an offset from the resource id, so id 0x2000 with index 1 shows
        // 0x2001; a negative index means no image.
        if (shown >= 0) {
          std::snprintf(line, sizeof line, "  %2d icon   0x%04X at %d,%d shows 0x%04X\n", index, id,
                        e->position.x, e->position.y, id + static_cast<unsigned>(shown));
        } else {
          std::snprintf(line, sizeof line, "  %2d icon   0x%04X at %d,%d shows none\n", index, id,
                        e->position.x, e->position.y);
        }
        out += line;
        break;
      }
      case GAUGE_ELEMENT_STRING: {
        const StringView s = host.string_view(e);
        std::snprintf(line, sizeof line, "  %2d string at %d,%d colour 0x%06X ", index,
                      e->position.x, e->position.y, static_cast<unsigned>(s.look->fg_color));
        out += line;
        // Bypassing the line buffer keeps a long text from being cut at its 255 characters.
        out += s.text ? quoted(s.text) : "(no buffer)";
        out += "\n";
        break;
      }
      default:
        std::snprintf(line, sizeof line, "  %2d kind %u\n", index,
                      static_cast<unsigned>(e->element_type));
        out += line;
    }
    // Unknown kinds count too, so these numbers agree with the element index that HostDriver::hit
    // gives.
    ++index;
  }
  return out;
}

}  // namespace gaugehost
