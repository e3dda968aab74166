// Drives one gauge of a real module through the host core, one update at a time, and checks
// after every update that no text overran its buffer.

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/core.h"
#include "module_path.h"

class GaugeDriver {
 public:
  // Loads module_file from beside the test program and installs gauge_name.
  GaugeDriver(const std::string& module_file, const std::string& gauge_name) {
    std::string error;
    module_ = host_.load(module_path(module_file), error);
    if (module_ == nullptr) {
      ADD_FAILURE() << error;
      return;
    }
    gauge_ = host_.gauge(module_, gauge_name);
    if (gauge_ == nullptr) {
      ADD_FAILURE() << module_file << " has no gauge " << gauge_name;
      return;
    }
    host_.install(gauge_);
  }

  bool ready() const { return gauge_ != nullptr; }
  gaugehost::Host& host() { return host_; }
  gaugehost::Module* module() { return module_; }
  gaugehost::Gauge* gauge() { return gauge_; }

  void set(uint32_t token, FLOAT64 value) { host_.set_var(token, value); }

  void update(int times = 1) {
    for (int i = 0; i < times; ++i) {
      host_.update_cycle();
      for (const std::string& problem : host_.check_texts()) ADD_FAILURE() << problem;
    }
  }

  // The text of the string element at (x, y), or "(none)".
  std::string text_at(int x, int y) const {
    const ELEMENT_HEADER* e = host_.string_at(gauge_, x, y);
    if (e == nullptr) return "(none)";
    const gaugehost::StringView view = host_.string_view(e);
    return view.text ? view.text : "(no buffer)";
  }

  GAUGE_COLOUR colour_at(int x, int y) const {
    const ELEMENT_HEADER* e = host_.string_at(gauge_, x, y);
    return e ? host_.string_view(e).look->fg_color : 0xFFFFFFFF;
  }

  bool click(int x, int y) { return host_.click(gauge_, x, y); }

 private:
  gaugehost::Host host_;
  gaugehost::Module* module_ = nullptr;
  gaugehost::Gauge* gauge_ = nullptr;
};
