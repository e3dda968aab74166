// What the parts of corvane share: the two exports, the host's two pointers, and the module-wide
// values that readouts leave for the data log.
//
// Every module-wide value is zero when the module is loaded and is reset by no gauge routine.
// The host calls every callback one at a time, which is all the sharing relies on.

#pragma once

#include <cstddef>

#include "frame/gauge_frame.h"

GAUGE_EXPORT frame::PanelsAndDataBlockImport ImportTable;
GAUGE_EXPORT GAUGESLINKAGE<14> Linkage;

namespace corvane {

// The frame's helpers every part of corvane builds its records from.
using frame::data_block_in;
using frame::element;
using frame::gauge_header;
using frame::GaugeRoutines700;
using frame::icon_element;
using frame::mouse_child;
using frame::mouse_end_list;
using frame::mouse_end_parent;
using frame::mouse_parent;
using frame::panels_in;
using frame::readout_look;
using frame::static_image;
using frame::string_element;
using frame::Tokens;

// Both pointers are read from ImportTable at every use; the host fills them when it binds the
// module.
inline PANELS* panels() { return panels_in(ImportTable); }

// The host data block: 32-bit words, or null when the host supplies none.
inline const int32_t* data_block() { return data_block_in(ImportTable); }

// Word 175 of the data block: indicated airspeed, one unit being 0.009 mile per hour.
constexpr std::size_t kIndicatedAirspeedWord = 175;

// The values the readouts store on every update for the data log, each in the units of the
// panel whose readout stored it last (miles per hour or km/h, feet or metres, ...).
struct LastValues {
  FLOAT64 tas;         // true airspeed
  FLOAT64 ias;         // indicated airspeed
  FLOAT64 mach;        // Mach number
  FLOAT64 altitude;    // feet or metres
  FLOAT64 pitch;       // degrees, with the sign the Pitch readout shows (the host's reversed)
  FLOAT64 aoa;         // angle of attack, degrees
  FLOAT64 beta;        // sideslip, degrees
  FLOAT64 climb;       // feet per minute or metres per second
  FLOAT64 g;           // load factor
  FLOAT64 horsepower;  // horsepower or kilowatts
  FLOAT64 thrust;      // pounds-force as the host gives it, or newtons
  FLOAT64 cn1;         // fan speeds as the host gives them
  FLOAT64 cn2;
  FLOAT64 lbt;     // jet thrust: pounds as the host gives it, or newtons
  FLOAT64 torque;  // as the host gives it, or newton metres
  FLOAT64 roll;    // roll rate, whole degrees per second, stored by the Roll readout at each sample
};

extern LastValues last;
using Last = LastValues;

// The last values by number, for records that name one in a byte: number i + 1 is member i. The
// roll rate needs no number: the Roll readout, which keeps state of its own, stores it by name.
inline constexpr FLOAT64 LastValues::*kLastValues[] = {
    &LastValues::tas,   &LastValues::ias,        &LastValues::mach,   &LastValues::altitude,
    &LastValues::pitch, &LastValues::aoa,        &LastValues::beta,   &LastValues::climb,
    &LastValues::g,     &LastValues::horsepower, &LastValues::thrust, &LastValues::cn1,
    &LastValues::cn2,   &LastValues::lbt,        &LastValues::torque,
};
static_assert((sizeof(kLastValues) / sizeof(kLastValues[0]) + 1) * sizeof(FLOAT64) ==
                  sizeof(LastValues),
              "every last value but the roll rate has its number");

}  // namespace corvane
