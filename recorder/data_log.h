// The data log: the record toggle behind the play icon, the play and pause icons and the row
// counter readout that show its state, and the rows it writes to "data_log.txt".

#pragma once

#include "recorder/module.h"

namespace corvane {

// Called by the Roll readout at every pass of its sample gate: writes one row while logging,
// then advances the row counter, whether logging or not.
void log_sample();

// Mouse callback of the record area over the play icon: starts a recording, or ends the one
// running. Returns 1.
int32_t GAUGE_CALL record_toggle(GAUGE_POINT* point, uint32_t mouse_flags);

// Ends a running recording as the second click would; does nothing when idle. Module deinit
// calls it, so that no recording outlives the module.
void end_recording();

// The row counter readout ("%5d" of the counter; returns its TICK18 source value) and the two
// state icons (image 0, green, while recording; else image 1, red).
FLOAT64 GAUGE_CALL row_counter_update(ELEMENT_STRING* element);
FLOAT64 GAUGE_CALL play_icon_update(ELEMENT_ICON* icon);
FLOAT64 GAUGE_CALL pause_icon_update(ELEMENT_ICON* icon);

}  // namespace corvane
