// The driver over the host it owns: gauge ids, the one rule for data-block words, clicks through
// the switch watch, and what lies under a point.

#include "host_driver.h"

#include <cmath>

#include "dump.h"

namespace gaugehost {

// Splits at the first '!': "a!b!c" gives module "a" and gauge "b!c", while "!b" and "a!" give
// nothing.
std::optional<GaugeId> parse_gauge_id(const std::string& text) {
  const std::size_t bang = text.find('!');
  if (bang == std::string::npos || bang == 0 || bang + 1 == text.size()) return std::nullopt;
  return GaugeId{text.substr(0, bang), text.substr(bang + 1)};
}

int32_t data_block_word(FLOAT64 value) {
  if (std::isnan(value)) return 0;
  const FLOAT64 rounded = std::nearbyint(value);
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined; infinities end here too.
  if (rounded >= 2147483647.0) return 2147483647;
  if (rounded <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(rounded);
}

HostDriver::HostDriver() : core_(std::make_unique<Core>()) {}

HostDriver::~HostDriver() = default;

void HostDriver::start_afresh() {
  core_.reset();  // one host may live at a time: the one before goes first
  core_ = std::make_unique<Core>();
}

void HostDriver::abandon() {
  host().abandon();
  // Never destroyed, and kept where a leak check sees it is still reachable: the modules it
  // drove are in whatever state their thread was stopped in.
  static auto* const given_up = new std::vector<std::unique_ptr<Core>>();
  given_up->push_back(std::move(core_));
}

void HostDriver::unload(Module* module) {
  core_->switches.forget(module);
  host().unload(module);
}

std::vector<std::string> HostDriver::gauge_names(const Module& module) {
  std::vector<std::string> names;
  for (const GAUGEHDR* h : module.gauges) names.push_back(h->gauge_name ? h->gauge_name : "");
  return names;
}

GaugeId HostDriver::id_of(const Gauge& gauge) { return {gauge.module->name, gauge.name()}; }

Gauge* HostDriver::find(const GaugeId& id) const {
  Module* module = host().module_named(id.module);
  return module ? host().gauge(module, id.gauge) : nullptr;
}

Gauge* HostDriver::find_installed(const GaugeId& id) const {
  Gauge* gauge = find(id);
  return gauge != nullptr && gauge->installed ? gauge : nullptr;
}

void HostDriver::set_word(std::size_t index, int32_t value) {
  if (index < kDataBlockWords) host().set_word(index, value);
}

int32_t HostDriver::word(std::size_t index) const {
  return index < kDataBlockWords ? host().word(index) : 0;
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
  Host& target_host = host();
  for (std::size_t i = 0; i < count; ++i) {
    if (!cells[i]) continue;
    if (targets[i].word) {
      set_word(targets[i].index, data_block_word(*cells[i]));
    } else {
      target_host.set_var(targets[i].index, *cells[i]);
    }
  }
}

std::vector<SwitchWatch::Notice> HostDriver::update() {
  host().update_cycle();
  return core_->switches.after_update();
}

bool HostDriver::click(Gauge& gauge, int x, int y, const std::string& tag) {
  if (!host().click(&gauge, x, y)) return false;
  core_->switches.clicked(gauge, x, y, tag);
  return true;
}

std::string HostDriver::dump(const Gauge& gauge) const { return dump_gauge(host(), gauge); }

}  // namespace gaugehost
