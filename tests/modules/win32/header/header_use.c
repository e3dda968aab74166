/* The interface header as a third party uses it: in C or C++, with <windows.h> (all of it, no
 * WIN32_LEAN_AND_MEAN) included before or after it. Each build of this file reports what it saw of
 * the records and constants, so that a test can hold the four builds against each other and
 * against the platform's own values. Which order and which function name come from the build. */

/* The order of these includes is what the builds differ in: the formatter must not sort them. */
/* clang-format off */
#if defined(WINDOWS_H_FIRST)
#include <windows.h>
#endif
#include "frame/gauge_api.h"
/* Whether <windows.h> had been seen when the interface header was read, taken between the two
 * includes; a build whose order differs from the one it was asked for does not compile. */
#if defined(_WINDOWS_)
#define HEADER_USE_SAW_WINDOWS_FIRST 1
#else
#define HEADER_USE_SAW_WINDOWS_FIRST 0
#endif
#if HEADER_USE_SAW_WINDOWS_FIRST != defined(WINDOWS_H_FIRST)
#error "the interface header was not included in the order this build asks for"
#endif
#if !defined(WINDOWS_H_FIRST)
#include <windows.h>
#endif
/* clang-format on */

#include "header_use.h"

/* A record of each kind, initialised as a module would. */
static ELEMENT_STRING readout = {
    {GAUGE_ELEMENT_STRING, GAUGE_RESOURCE_NONE, {4, 17}, 0, 0, 0, GAUGE_IMAGE_FLAGS_STRING, 0, 0},
    {{61, 0, 0.0}, {0, 0, 0.0}, {0, 0, 0.0}},
    {{44, 11}, 0x00FF00, 0, 0x5C5C5C, "Courier New", 400, 1, GAUGE_TEXT_READOUT, 5},
    0,
    0,
    0};

static MOUSERECT end_of_list = {
    GAUGE_MOUSE_END_OF_LIST, {0, 0, 0, 0}, GAUGE_CURSOR_NONE, 0, 0, 0, 0, 0};

void HEADER_USE_FUNCTION(struct HeaderUse* out) {
  out->sizes[0] = sizeof(GAUGE_POINT);
  out->sizes[1] = sizeof(GAUGE_BOX);
  out->sizes[2] = sizeof(MODULE_VAR);
  out->sizes[3] = sizeof(GAUGE_IMAGE);
  out->sizes[4] = sizeof(ELEMENT_HEADER);
  out->sizes[5] = sizeof(ELEMENT_STATIC_IMAGE);
  out->sizes[6] = sizeof(GAUGE_STRING_LOOK);
  out->sizes[7] = sizeof(ELEMENT_STRING);
  out->sizes[8] = sizeof(GAUGE_ELEMENT_STRING_610);
  out->sizes[9] = sizeof(ELEMENT_ICON);
  out->sizes[10] = sizeof(MOUSERECT);
  out->sizes[11] = sizeof(GAUGEHDR);
  out->sizes[12] = sizeof(PANELS);
  out->sizes[13] = sizeof(GAUGE_IMPORT_ENTRY);
  out->sizes[14] = sizeof(GAUGE_LINKAGE_HEAD);
  out->readout_flags = readout.look.draw_text_flags;
  out->platform_readout_flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  out->text_length_offset = (unsigned)offsetof(ELEMENT_STRING, look.max_string_length);
  out->end_of_list_cursor = end_of_list.cursor;
  out->tick_token = TICK18;
  out->platform_highlight_colour_index = COLOR_HIGHLIGHT;
  out->windows_header_first = HEADER_USE_SAW_WINDOWS_FIRST;
}
