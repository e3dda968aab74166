// The session's values as the page reads them, in JSON.

#pragma once

#include "host_values.h"
#include "json.h"
#include "session.h"

namespace gaugehost::serve {

Json to_json(const ModuleEntry& m);
Json to_json(const GaugeLayout& layout);
Json to_json(const GaugeHit& hit);
Json to_json(const Notice& notice);
Json to_json(const TrackInfo& track);
Json to_json(const VariableInfo& v);
// Compact per-element state: a string {"t", "f", "b"} (text null before its buffer exists), an
// icon {"s"}, an image 0.
Json to_json(const GaugeState& state);

// Short stand-in texts for the help identifiers of tooltip areas (the simulator's own texts are
// its own).
const char* help_text(std::uint32_t help_id);
Json help_texts();

}  // namespace gaugehost::serve
