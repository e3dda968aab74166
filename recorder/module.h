// What the parts of corvane share: the two exports, the host's two pointers, and the module-wide
// values that readouts leave for the data log.
//
// Every module-wide value is zero when the module is loaded and is reset by no gauge routine.
// The host calls every callback one at a time, which is all the sharing relies on.

#pragma once

#include <array>
#include <cstddef>

#include "frame/gauge_frame.h"
#include "recorder/log_format.h"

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
// panel whose readout stored it last: the members that the log's columns record.
using data_log::LastValues;
extern LastValues last;
using Last = LastValues;

// The members of LastValues by number, for records that name the one they store in a byte:
// number i + 1 is member i, in the order of the log's columns. The roll rate needs no number: the
// Roll readout, which keeps state of its own, stores it by name.
inline constexpr std::array<FLOAT64 LastValues::*, data_log::kColumnCount - 2> kLastValueMembers =
    [] {
      std::array<FLOAT64 LastValues::*, data_log::kColumnCount - 2> members{};
      std::size_t n = 0;
      for (const data_log::Column& column : data_log::kColumns) {
        if (column.value != nullptr && column.value != &LastValues::roll)
          members[n++] = column.value;
      }
      return members;
    }();

}  // namespace corvane
