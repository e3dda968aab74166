#include "switch_watch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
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

bool overlap(const GAUGE_BOX& a, const GAUGE_BOX& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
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

// Where an icon is a switch: its bitmap's box where a child area of the gauge covers one of its
// pixels. An icon whose bitmap cannot be read is taken to be as large as the child area that
// holds its corner, so that a click on it is still watched.
std::optional<GAUGE_BOX> SwitchWatch::switch_box(const Gauge& gauge, const ELEMENT_ICON& icon,
                                                 std::span<const MOUSERECT> areas) const {
  const GAUGE_POINT at = icon.header.position;
  const Bitmap* image = host_.bitmap(gauge.module, icon.header.resource_id);
  for (const MOUSERECT& area : areas) {
    if (area.rect_type != GAUGE_MOUSE_CHILD) continue;
    const GAUGE_BOX b = area.relative_box;
    if (image != nullptr) {
      const GAUGE_BOX drawn = {at.x, at.y, image->width, image->height};
      if (overlap(drawn, b)) return drawn;
    } else if (inside(at.x, at.y, b.x, b.y, b.w, b.h)) {
      return GAUGE_BOX{at.x, at.y, b.x + b.w - at.x, b.y + b.h - at.y};
    }
  }
  return std::nullopt;
}

void SwitchWatch::find_switches() {
  const std::vector<Gauge*>& installed = host_.install_order();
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
      auto* icon = reinterpret_cast<ELEMENT_ICON*>(view.element);
      if (std::any_of(switches_.begin(), switches_.end(),
                      [&](const Switch& s) { return s.icon == icon; })) {
        continue;
      }
      if (const std::optional<GAUGE_BOX> box = switch_box(*gauge, *icon, areas)) {
        switches_.push_back({icon, gauge, *box, icon->image_index, false, 0, 0, ""});
      }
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
    if (inside(x, y, s.box.x, s.box.y, s.box.w, s.box.h) && in_clicked_tree(s.icon)) {
      s.clicked = true;
      s.click_x = x;
      s.click_y = y;
      s.click_tag = tag;
    }
  }
}

std::string SwitchWatch::describe(const Switch& s, bool after_click, int32_t now) const {
  const std::string gauge = s.gauge->name();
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

// Whether a click left the switch as it was: a click that left a known switch off did not turn
// it on, whatever it showed before the gauge's first update; an unknown switch is judged by
// whether it changed at all.
bool SwitchWatch::click_changed_nothing(const Switch& s, int32_t now) const {
  if (const KnownSwitch* k = known(*s.gauge, s.icon)) {
    return now != k->running && (s.shown < 0 || s.shown != k->running);
  }
  return s.shown >= 0 && now == s.shown;
}

std::vector<SwitchWatch::Notice> SwitchWatch::after_update() {
  find_switches();
  std::vector<Notice> messages;
  for (Switch& s : switches_) {
    const int32_t now = s.icon->image_index;
    if (s.clicked) {
      if (click_changed_nothing(s, now)) messages.push_back({s.click_tag, describe(s, true, now)});
    } else if (s.shown >= 0 && now != s.shown) {
      messages.push_back({"", describe(s, false, now)});
    }
    s.shown = now;
    s.clicked = false;
  }
  return messages;
}

std::vector<SwitchWatch::Notice> SwitchWatch::settle() {
  std::vector<Notice> messages;
  for (Switch& s : switches_) {
    if (!s.clicked) continue;
    // What the icon would show at the next update, asked of its callback without an update (which
    // would take a sample, or move the clock, that nothing asked for).
    const int32_t next = host_.icon_image(s.icon);
    if (click_changed_nothing(s, next)) messages.push_back({s.click_tag, describe(s, true, next)});
    s.clicked = false;
  }
  return messages;
}

}  // namespace gaugehost
