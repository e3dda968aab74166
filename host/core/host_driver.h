// The one way to drive the preview host, shared by everything that drives it: the script runner,
// the workbench, the renderer, the fuzzer and the tests. The host itself is the driver's own and
// is reached only through it.
//
// It names a gauge one way (its module's name and its own), finds it one way, turns a number
// into a data-block word by one rule, sends every click through the switch watch (so that a
// recording that did not start, or stopped without a click, is told wherever the host runs) and
// answers what lies under a point of a gauge: the tooltip, the area a click would reach, the
// element drawn there.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

class HostDriver {
 public:
  // A host of its own, as at start. One host may drive modules at a time.
  HostDriver();
  ~HostDriver();
  HostDriver(const HostDriver&) = delete;
  HostDriver& operator=(const HostDriver&) = delete;

  // The host as at start, made anew: every module unloaded (its gauges killed), every variable,
  // word and the tick counter 0, the data block supplied.
  void start_afresh();
  // Gives the host up for good (the thread that drove it was stopped where it stood): it is
  // never used or destroyed again, and a new host may be made.
  void abandon();

  // ---- Modules ----
  // Loads the module at path, binds its ImportTable and calls its init routine.
  Module* load(const std::string& path, std::string& error) { return host().load(path, error); }
  // Kills the module's gauges, calls its deinit routine and unloads it.
  void unload(Module* module);
  Module* module_named(const std::string& name) const { return host().module_named(name); }
  // The loaded modules, in the order they were loaded.
  const std::vector<std::unique_ptr<Module>>& modules() const { return host().modules(); }
  // The names of a module's gauges, in its Linkage's order ("" for a gauge without one).
  static std::vector<std::string> gauge_names(const Module& module);
  // Whether modules loaded from now on get a host data block; on by default.
  void supply_data_block(bool supplied) { host().supply_data_block(supplied); }
  // A module's bitmap; null if it has none under id or the one it has cannot be read, and then
  // why in *why.
  const Bitmap* bitmap(Module* module, uint32_t id, std::string* why = nullptr) const {
    return host().bitmap(module, id, why);
  }

  // ---- Gauges ----
  static GaugeId id_of(const Gauge& gauge);
  // The gauge of a loaded module, made on first use; null if the module is not loaded or has
  // no such gauge.
  Gauge* find(const GaugeId& id) const;
  // The gauge if it is installed; null otherwise.
  Gauge* find_installed(const GaugeId& id) const;
  void install(Gauge& gauge) { host().install(&gauge); }
  void kill(Gauge& gauge) { host().kill(&gauge); }
  // The installed gauges, in the order they were installed.
  std::vector<Gauge*> installed_gauges() const { return host().installed_gauges(); }

  // ---- Values ----
  void set_var(uint32_t token, FLOAT64 value) { host().set_var(token, value); }
  FLOAT64 var(uint32_t token) const { return host().var(token); }
  FLOAT64 tick() const { return host().tick(); }
  // A word of the data block; an index past its end sets nothing, and reads 0.
  void set_word(std::size_t index, int32_t value);
  int32_t word(std::size_t index) const;
  // A variable, or a word by data_block_word.
  void put(const Target& target, FLOAT64 value);
  // Each value a row of a flight gives, cell by cell as put sets it (an empty cell sets nothing).
  void put_row(const std::vector<Target>& columns, const TrackRow& row);

  // ---- Updates, clicks, points ----
  // One update cycle; what the watched switches did in it.
  std::vector<SwitchWatch::Notice> update();
  // When no update is to come: what the clicks since the last update did.
  std::vector<SwitchWatch::Notice> settle() { return core_->switches.settle(); }
  // A left single click at (x, y); tag names it in a notice it may bring. Returns whether a
  // mouse area took it.
  bool click(Gauge& gauge, int x, int y, const std::string& tag = "");
  uint32_t tooltip(const Gauge& gauge, int x, int y) const { return host().tooltip(&gauge, x, y); }
  // What lies under (x, y): the tooltip, the area a click would reach, the element drawn there.
  GaugeHit hit(const Gauge& gauge, int x, int y) const { return host().hit(&gauge, x, y); }

  // ---- What a gauge shows ----
  // Its elements in tree order, as the host updates and draws them.
  std::vector<ElementView> elements(const Gauge& gauge) const { return host().elements(&gauge); }
  // A string element's text and look, whichever record form it has.
  StringView string_view(const ELEMENT_HEADER* element) const {
    return host().string_view(element);
  }
  // The string element at (x, y) of a gauge's tree, if there is one.
  ELEMENT_HEADER* string_at(const Gauge& gauge, int x, int y) const {
    return host().string_at(&gauge, x, y);
  }
  // The gauge's mouse areas while its list is registered; empty otherwise.
  std::span<const MOUSERECT> mouse_areas(const Gauge& gauge) const {
    return host().mouse_areas(&gauge);
  }
  // What the gauge shows as a stable text (core/dump.h).
  std::string dump(const Gauge& gauge) const;
  // Every text buffer's guard bytes intact and its text ended within its count; the problems
  // found, empty if none.
  std::vector<std::string> check_texts() const { return host().check_texts(); }

 private:
  // The host and the switch watch over it, made anew together.
  struct Core {
    Host host;
    SwitchWatch switches{host};
  };
  Host& host() const { return core_->host; }

  std::unique_ptr<Core> core_;
};

}  // namespace gaugehost
