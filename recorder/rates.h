// The Roll and Turn readouts: roll and turn rates estimated from samples of the bank angle and
// the heading, taken no more often than the sample gate lets through. The Roll readout's gate is
// also the data log's clock.

#pragma once

#include "recorder/module.h"

namespace corvane {

// Readout callbacks: show the rate as "%5d" and return the angle (the bank for Roll, the heading
// for Turn) as received. At each sample Roll stores its rate in the last values, then has the data
// log take the sample.
FLOAT64 GAUGE_CALL roll_update(ELEMENT_STRING* element);
FLOAT64 GAUGE_CALL turn_update(ELEMENT_STRING* element);

}  // namespace corvane
