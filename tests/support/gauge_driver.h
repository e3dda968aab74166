// Real modules in a host of their own, driven through the host's driver as gaugehost drives them
// (clicks through the switch watch, words by its one rule), with a check after every update that
// no text overran its buffer.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/core/host_driver.h"
#include "module_path.h"

class ModuleDriver {
 public:
  explicit ModuleDriver(bool data_block = true) { driver_.supply_data_block(data_block); }
  ModuleDriver(const ModuleDriver&) = delete;
  ModuleDriver& operator=(const ModuleDriver&) = delete;

  gaugehost::HostDriver& driver() { return driver_; }
  const gaugehost::HostDriver& driver() const { return driver_; }

  // Loads module_file from beside the test program; null, after a failure, if it does not load.
  gaugehost::Module* load(const std::string& module_file) {
    std::string error;
    gaugehost::Module* module = driver_.load(module_path(module_file), error);
    if (module == nullptr) ADD_FAILURE() << error;
    return module;
  }
  void unload(gaugehost::Module* module) { driver_.unload(module); }

  // The gauge by name, installed; null, after a failure, if the module has none.
  gaugehost::Gauge* install(gaugehost::Module* module, const std::string& name) {
    if (module == nullptr) return nullptr;
    gaugehost::Gauge* g = driver_.find({module->name, name});
    if (g == nullptr) {
      ADD_FAILURE() << module->name << " has no gauge " << name;
      return nullptr;
    }
    driver_.install(*g);
    return g;
  }

  void set(uint32_t token, FLOAT64 value) { driver_.set_var(token, value); }
  void word(std::size_t index, int32_t value) { driver_.set_word(index, value); }

  // Update cycles, each followed by a check that no text overran its buffer.
  void update(int times = 1) {
    for (int i = 0; i < times; ++i) {
      for (const gaugehost::SwitchWatch::Notice& n : driver_.update()) notices_.push_back(n.text);
      for (const std::string& problem : driver_.check_texts()) ADD_FAILURE() << problem;
    }
  }
  // One update cycle at the given tick count.
  void update_at(FLOAT64 tick) {
    set(TICK18, tick);
    update();
  }

  bool click(gaugehost::Gauge* g, int x, int y) { return driver_.click(*g, x, y); }
  // What the switch watch told since the last call.
  std::vector<std::string> take_notices() { return std::exchange(notices_, {}); }

  // The text of the string element at (x, y), "(none)" if there is none.
  std::string text(const gaugehost::Gauge* g, int x, int y) const {
    const ELEMENT_HEADER* e = driver_.string_at(*g, x, y);
    if (e == nullptr) return "(none)";
    const gaugehost::StringView view = driver_.string_view(e);
    return view.text ? view.text : "(no buffer)";
  }
  GAUGE_COLOUR colour(const gaugehost::Gauge* g, int x, int y) const {
    const ELEMENT_HEADER* e = driver_.string_at(*g, x, y);
    return e ? driver_.string_view(e).look->fg_color : 0xFFFFFFFF;
  }
  // The bitmap the icon at (x, y) shows after the last update, 0 for none.
  uint32_t icon_shows(const gaugehost::Gauge* g, int x, int y) const {
    for (const gaugehost::ElementView& view : driver_.elements(*g)) {
      const ELEMENT_HEADER* e = view.element;
      if (e->element_type != GAUGE_ELEMENT_ICON || e->position.x != x || e->position.y != y) {
        continue;
      }
      const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(e);
      return icon->image_index < 0 ? 0 : e->resource_id + icon->image_index;
    }
    return 0xFFFFFFFF;
  }

 private:
  gaugehost::HostDriver driver_;
  std::vector<std::string> notices_;
};

// One gauge of one module, installed.
class GaugeDriver : public ModuleDriver {
 public:
  GaugeDriver(const std::string& module_file, const std::string& gauge_name) {
    module_ = load(module_file);
    gauge_ = install(module_, gauge_name);
  }

  bool ready() const { return gauge_ != nullptr; }
  gaugehost::Module* module() { return module_; }
  gaugehost::Gauge* gauge() { return gauge_; }

  std::string text_at(int x, int y) const { return text(gauge_, x, y); }
  GAUGE_COLOUR colour_at(int x, int y) const { return colour(gauge_, x, y); }
  bool click(int x, int y) { return ModuleDriver::click(gauge_, x, y); }

 private:
  gaugehost::Module* module_ = nullptr;
  gaugehost::Gauge* gauge_ = nullptr;
};
