// The Roll and Turn readouts: roll and turn rates estimated from samples of the bank angle and
// the heading, taken no more often than the sample gate lets through. The Roll readout's gate is
// also the data log's clock.

#pragma once

#include "recorder/module.h"

namespace corvane {

// One estimator's state; one of each kind per module, whichever panel shows its readout.
struct RateEstimator {
  int32_t sample_tick;   // TICK18 of the last accepted sample
  FLOAT64 sample_angle;  // whole degrees at that sample
  FLOAT64 rate;          // whole degrees per second, from the last two samples
};

extern RateEstimator roll_estimator;
extern RateEstimator turn_estimator;

// Readout callbacks: show the rate as "%5d" and return the angle (token 80 for Roll, token 84
// for Turn) as received.
FLOAT64 GAUGE_CALL roll_update(ELEMENT_STRING* element);
FLOAT64 GAUGE_CALL turn_update(ELEMENT_STRING* element);

}  // namespace corvane
