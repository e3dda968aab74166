// tessory: a two-line digital chronometer for version-610 hosts.
//
// The upper line shows the simulator clock; the lower line is a stopwatch that a click on it
// starts and stops. The stopwatch counts its own readout updates, one tick per update at 18 per
// second, so it shows elapsed time without reading the host's tick counter.

#include "frame/gauge_frame.h"
#include "frame/host_variables.h"
#include "frame/text.h"
#include "tessory_bitmaps.h"  // artgen's, from resources/tessory.art

GAUGE_EXPORT frame::PanelsImport ImportTable;
GAUGE_EXPORT GAUGESLINKAGE<1> Linkage;

constinit frame::PanelsImport ImportTable = frame::kPanelsImport;

namespace {

using frame::element;
using frame::gauge_header;
using frame::GaugeRoutines610;
using frame::mouse_child;
using frame::mouse_end_list;
using frame::mouse_end_parent;
using frame::mouse_parent;
using frame::panels_in;
using frame::readout_look;
using frame::static_image;
using frame::string_element_610;

PANELS* panels() { return panels_in(ImportTable); }

// ---- Stopwatch state -----------------------------------------------------------------------

// One set per loaded module: it stays while the host kills the gauge and installs it again.
int32_t stopwatch_running = 0;
int32_t stopwatch_ticks = 0;  // readout updates since the last start
FLOAT64 stopwatch_seconds = 0.0;

constexpr int32_t kTicksPerSecond = kUpdatesPerSecond;

// ---- Records -----------------------------------------------------------------------------------

extern GAUGEHDR tessory_gauge;
FLOAT64 GAUGE_CALL clock_update(FLOAT64 hour);
FLOAT64 GAUGE_CALL stopwatch_update(FLOAT64 ignored);
int32_t GAUGE_CALL stopwatch_click(GAUGE_POINT* point, uint32_t mouse_flags);

// Key 1, action 3; the host interprets the pair.
constinit GAUGE_FAILURE_RECORD failures[] = {{1, 3}, {0, 0}};

constexpr GAUGE_STRING_LOOK kLook = readout_look(58, 11, GAUGE_COLOUR_GREEN, "Courier New", 8);

constinit GAUGE_ELEMENT_STRING_610 clock_readout =
    string_element_610({1, 1}, {CLOCK_HOUR, CLOCK_MINUTE, CLOCK_SECOND}, kLook, clock_update,
                       &tessory_gauge, nullptr, failures);
constinit ELEMENT_HEADER* stopwatch_next[] = {element(clock_readout), nullptr};

constinit GAUGE_ELEMENT_STRING_610 stopwatch_readout =
    string_element_610({1, 12}, {TICK18, GAUGE_TOKEN_NONE, GAUGE_TOKEN_NONE}, kLook,
                       stopwatch_update, &tessory_gauge, stopwatch_next, failures);
constinit ELEMENT_HEADER* root_next[] = {element(stopwatch_readout), nullptr};

constinit ELEMENT_STATIC_IMAGE root = static_image(
    bitmaps::kChronometerFace, GAUGE_IMAGE_FLAGS_ROOT, &tessory_gauge, root_next, failures);
constinit ELEMENT_HEADER* elements_list[] = {element(root)};

// The clock line carries the host's tooltip 0xA017; the stopwatch line is the one clickable
// area.
constinit MOUSERECT mouse_list[] = {
    mouse_parent(GAUGE_WHOLE_GAUGE, 0),
    mouse_parent({1, 1, 59, 11}, 0xA017),
    mouse_end_parent(),
    mouse_child({1, 12, 59, 11}, stopwatch_click),
    mouse_end_parent(),
    mouse_end_list(),
};

using Routines = GaugeRoutines610<panels, &tessory_gauge, mouse_list>;
constinit GAUGEHDR tessory_gauge =
    gauge_header<Routines>(GAUGE_HEADER_VERSION_610, "tessory", elements_list, 60, nullptr);

// ---- Callbacks ---------------------------------------------------------------------------------

constexpr TextFormat kStopwatchFormat = text_format("%8.2f");
constexpr TextFormat kClockField = text_format("%02d");

// Hours, minutes and seconds as "%02d:%02d:%02d". A field that would not take its two places
// (or is not a number) shows "**", so that the line keeps its shape and the other fields stay
// readable. Each field is written in place, its terminator then replaced by the colon after it.
FLOAT64 GAUGE_CALL clock_update(FLOAT64 hour) {
  const MODULE_VAR* fields = clock_readout.source_var;
  char* const line = clock_readout.string;
  for (int i = 0; i < 3; ++i) {
    write_text<text_form(kClockField)>(line + 3 * i, 2, fields[i].value);
    if (i < 2) line[3 * i + 2] = ':';
  }
  return hour;
}

FLOAT64 GAUGE_CALL stopwatch_update(FLOAT64) {
  if (stopwatch_running) {
    if (stopwatch_ticks < 2147483647) ++stopwatch_ticks;
    stopwatch_seconds = static_cast<FLOAT64>(stopwatch_ticks) / kTicksPerSecond;
  }
  write_readout<text_form(kStopwatchFormat)>(&stopwatch_readout, stopwatch_seconds);
  return stopwatch_seconds;
}

// Stopping keeps the time shown; starting counts from zero again, and the old time stays on the
// line until the next update.
int32_t GAUGE_CALL stopwatch_click(GAUGE_POINT*, uint32_t) {
  if (stopwatch_running) {
    stopwatch_running = 0;
  } else {
    stopwatch_ticks = 0;
    stopwatch_running = 1;
  }
  return 1;
}

}  // namespace

constinit GAUGESLINKAGE<1> Linkage = frame::module_linkage({&tessory_gauge});
