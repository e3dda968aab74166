// What everything that drives the preview host shares: the script runner, the workbench, the
// fuzzer and the tests. They still reach the host core itself through host() for the rest:
// loading modules, installing and killing gauges, reading values and elements.
//
// It names a gauge one way (its module's name and its own), finds it one way, turns a number
// into a data-block word by one rule, sends every click through the switch watch (so that a
// recording that did not start, or stopped without a click, is told wherever the host runs) and
// answers what lies under a point of a gauge: the tooltip, the area a click would reach, the
// element drawn there.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core.h"
#include "host/flights/flight_source.h"
#include "host/scripts/script.h"
#include "switch_watch.h"

namespace gaugehost {

// A gauge by its module's name and its own, written "module!gauge".
struct GaugeId {
  std::string module;
  std::string gauge;

  bool operator==(const GaugeId&) const = default;
  std::string text() const { return module + "!" + gauge; }
};

// "module!gauge" read back; nothing unless both names are there.
std::optional<GaugeId> parse_gauge_id(const std::string& text);

// The data-block word a number sets: the nearest whole number (a half to the even one),
// saturating at the limits of 32 bits; a value that is not a number sets 0.
int32_t data_block_word(FLOAT64 value);

// What lies under a point of a gauge.
struct GaugeHit {
  uint32_t help_id = 0;  // of the innermost tooltip area, 0 for none
  int cursor = -1;       // of the area a click would reach, -1 for none
  bool clickable = false;
  int element = -1;  // the topmost element drawn there, by tree index; -1 for none
};

class HostDriver {
 public:
  explicit HostDriver(Host& host) : host_(host), switches_(host) {}
  HostDriver(const HostDriver&) = delete;
  HostDriver& operator=(const HostDriver&) = delete;

  Host& host() const { return host_; }

  // ---- Modules ----
  Module* load(const std::string& path, std::string& error) { return host_.load(path, error); }
  void unload(Module* module);

  // ---- Gauges ----
  static GaugeId id_of(const Gauge& gauge);
  // The gauge of a loaded module, made on first use; null if the module is not loaded or has
  // no such gauge.
  Gauge* find(const GaugeId& id) const;
  // The gauge if it is installed; null otherwise.
  Gauge* find_installed(const GaugeId& id) const;

  // ---- Values ----
  void set_var(uint32_t token, FLOAT64 value) { host_.set_var(token, value); }
  // A word of the data block; an index past its end sets nothing.
  void set_word(std::size_t index, int32_t value);
  // A variable, or a word by data_block_word.
  void put(const Target& target, FLOAT64 value);
  // Each value a row of a flight gives, cell by cell as put sets it (an empty cell sets nothing).
  void put_row(const std::vector<Target>& columns, const TrackRow& row);

  // ---- Updates, clicks, points ----
  // One update cycle; what the watched switches did in it.
  std::vector<SwitchWatch::Notice> update();
  // When no update is to come: what the clicks since the last update did.
  std::vector<SwitchWatch::Notice> settle() { return switches_.settle(); }
  // A left single click at (x, y); tag names it in a notice it may bring. Returns whether a
  // mouse area took it.
  bool click(Gauge& gauge, int x, int y, const std::string& tag = "");
  uint32_t tooltip(const Gauge& gauge, int x, int y) const { return host_.tooltip(&gauge, x, y); }
  GaugeHit hit(const Gauge& gauge, int x, int y) const;

 private:
  Host& host_;
  SwitchWatch switches_;
};

}  // namespace gaugehost
