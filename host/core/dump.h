// What a gauge shows, as a stable text: one line for the gauge and one per element, in the order
// the host updates them (docs/scenario-language.md describes the form).

#pragma once

#include <string>

#include "core.h"

namespace gaugehost {

std::string dump_gauge(const Host& host, const Gauge& gauge);

}  // namespace gaugehost
