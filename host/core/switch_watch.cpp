#include "switch_watch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/base/files.h"

namespace gaugehost {

namespace {

// Switches whose images this host knows the meaning of: corvane's play icon shows image 0 while
// a recording runs and image 1 while none does.
struct KnownSwitch {
  const char* module;
  uint32_t first_bitmap;
  int32_t running;  // the image shown while it is on
};
constexpr KnownSwitch kKnownSwitches[] = {{"corvane", 0x2000, 0}};

const KnownSwitch* known(const Gauge& gauge, const ELEMENT_ICON* icon) {
  for (const KnownSwitch& k : kKnownSwitches) {
    if (gauge.module->name == k.module && icon->header.resource_id == k.first_bitmap) return &k;
  }
  return nullptr;
}

bool inside(int x, int y, int left, int top, int width, int height) {
  return x >= left && y >= top && x < left + width && y < top + height;
}

std::string here() {
  std::error_code ignored;
  return utf8_of(std::filesystem::current_path(ignored));
}

std::string bitmap_name(uint32_t first, int32_t shown) {
  if (shown < 0) return "nothing";
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(first + shown));
  return text;
}

}  // namespace

void SwitchWatch::find_switches() {
  const std::vector<Gauge*> installed = host_.installed_gauges();
  if (std::equal(installed.begin(), installed.end(), seen_gauges_.begin(), seen_gauges_.end())) {
    return;
  }
  // A switch stays watched while an installed gauge shows it; new gauges bring theirs.
  std::erase_if(switches_, [&](const Switch& s) {
    return std::find(installed.begin(), installed.end(), s.gauge) == installed.end();
  });
  for (const Gauge* gauge : installed) {
    const std::span<const MOUSERECT> areas = host_.mouse_areas(gauge);
    if (areas.empty()) continue;
    for (const ElementView& view : host_.elements(gauge)) {
      if (view.element->element_type != GAUGE_ELEMENT_ICON) continue;
      const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(view.element);
      if (std::any_of(switches_.begin(), switches_.end(),
                      [&](const Switch& s) { return s.icon == icon; })) {
        continue;
      }
      const Bitmap* image = host_.bitmap(gauge->module, icon->header.resource_id);
      if (image == nullptr) continue;
      const GAUGE_POINT at = icon->header.position;
      // Under a clickable area: one of the icon's pixels lies in a child area of the gauge.
      bool clickable = false;
      for (const MOUSERECT& area : areas) {
        if (area.rect_type != GAUGE_MOUSE_CHILD) continue;
        const GAUGE_BOX b = area.relative_box;
        clickable = clickable || (b.x < at.x + image->width && at.x < b.x + b.w &&
                                  b.y < at.y + image->height && at.y < b.y + b.h);
      }
      if (clickable) switches_.push_back({icon, gauge, icon->image_index, false, 0, 0, ""});
    }
  }
  seen_gauges_.assign(installed.begin(), installed.end());
}

void SwitchWatch::forget(const Module* module) {
  std::erase_if(switches_, [&](const Switch& s) { return s.gauge->module == module; });
  // A gauge made later may take the address of one of the module's: look at every gauge anew.
  seen_gauges_.clear();
}

void SwitchWatch::clicked(const Gauge& gauge, int x, int y, const std::string& tag) {
  find_switches();
  // A click is for the switches in the clicked gauge's tree only: another gauge may have one at
  // the same point (a second module's), and a record shared by two gauges is in both trees.
  const std::vector<ElementView> clicked_tree = host_.elements(&gauge);
  const auto in_clicked_tree = [&](const ELEMENT_ICON* icon) {
    return std::any_of(clicked_tree.begin(), clicked_tree.end(),
                       [&](const ElementView& view) { return view.element == &icon->header; });
  };
  for (Switch& s : switches_) {
    const Bitmap* image = host_.bitmap(s.gauge->module, s.icon->header.resource_id);
    const GAUGE_POINT at = s.icon->header.position;
    if (image != nullptr && inside(x, y, at.x, at.y, image->width, image->height) &&
        in_clicked_tree(s.icon)) {
      s.clicked = true;
      s.click_x = x;
      s.click_y = y;
      s.click_tag = tag;
    }
  }
}

std::string SwitchWatch::describe(const Switch& s, bool after_click) const {
  const std::string gauge = s.gauge->name();
  const int32_t now = s.icon->image_index;
  if (const KnownSwitch* k = known(*s.gauge, s.icon)) {
    if (after_click) {
      return "the click at " + std::to_string(s.click_x) + "," + std::to_string(s.click_y) +
             " of " + gauge +
             " did not start a recording: corvane could not open data_log.txt in " + here() +
             ", or keep the log already there under a new name";
    }
    if (now != k->running) {
      return "the recording on " + gauge +
             " stopped without a click: corvane could not write to data_log.txt in " + here() +
             " (is the disk full?); the file ends with its last whole row";
    }
    return "a recording on " + gauge + " started without a click";
  }
  const std::string where =
      std::to_string(s.icon->header.position.x) + "," + std::to_string(s.icon->header.position.y);
  const uint32_t first = s.icon->header.resource_id;
  if (after_click) {
    return "the click at " + std::to_string(s.click_x) + "," + std::to_string(s.click_y) + " of " +
           gauge + " left its icon at " + where + " showing " + bitmap_name(first, now);
  }
  return "the icon at " + where + " of " + gauge + " changed from " + bitmap_name(first, s.shown) +
         " to " + bitmap_name(first, now) + " without a click";
}

std::vector<SwitchWatch::Notice> SwitchWatch::after_update() {
  find_switches();
  std::vector<Notice> messages;
  for (Switch& s : switches_) {
    const int32_t now = s.icon->image_index;
    const KnownSwitch* k = known(*s.gauge, s.icon);
    if (s.clicked) {
      // A click that left a known switch off did not turn it on, whatever it showed before the
      // gauge's first update; an unknown switch is judged by whether it changed at all.
      const bool nothing = k ? now != k->running && (s.shown < 0 || s.shown != k->running)
                             : s.shown >= 0 && now == s.shown;
      if (nothing) messages.push_back({s.click_tag, describe(s, true)});
    } else if (s.shown >= 0 && now != s.shown) {
      messages.push_back({"", describe(s, false)});
    }
    s.shown = now;
    s.clicked = false;
  }
  return messages;
}

}  // namespace gaugehost
