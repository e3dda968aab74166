// Switches a user can see but a script cannot: icons that lie under a clickable area of their
// gauge, such as corvane's play icon, which shows whether a recording runs. A module reports
// nothing else, so the preview host watches them and says so when a click on one changed nothing
// (a recording that did not start) or when one changed without a click (a recording that
// stopped, say on a full disk).

#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core.h"

namespace gaugehost {

class SwitchWatch {
 public:
  explicit SwitchWatch(Host& host) : host_(host) {}

  struct Notice {
    std::string about;  // the tag of the click it is about, or "" for none
    std::string text;
  };

  // After a click at (x, y) of gauge that reached a mouse area; tag names the click for the
  // notice it may bring (a script's file and line).
  void clicked(const Gauge& gauge, int x, int y, const std::string& tag = "");
  // After an update cycle: what the switches of the installed gauges did since the last one.
  std::vector<Notice> after_update();
  // When no update is to come (a script's end): what the clicks since the last update did, judged
  // by what their icons would show next.
  std::vector<Notice> settle();
  // Before module is unloaded: its gauges and icons are about to go.
  void forget(const Module* module);

 private:
  struct Switch {
    ELEMENT_ICON* icon;
    const Gauge* gauge;  // the first installed gauge that shows it
    GAUGE_BOX box;       // where a click turns it
    int32_t shown = -2;  // after the last update; -2 before the first
    bool clicked = false;
    int click_x = 0;
    int click_y = 0;
    std::string click_tag;
  };
  std::optional<GAUGE_BOX> switch_box(const Gauge& gauge, const ELEMENT_ICON& icon,
                                      std::span<const MOUSERECT> areas) const;
  void find_switches();
  bool click_changed_nothing(const Switch& s, int32_t now) const;
  std::string describe(const Switch& s, bool after_click, int32_t now) const;

  Host& host_;
  std::vector<const Gauge*> seen_gauges_;
  std::vector<Switch> switches_;
};

}  // namespace gaugehost
