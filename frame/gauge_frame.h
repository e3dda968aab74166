// The module frame: what every gauge module is built from.
//
// Sections: exports; readout colours; record helpers, so that a module's records read like the
// tables that define them; the gauge routine sets of header versions 610 and 700; the gauge
// header helper.
//
// Records are statically initialised (constinit) and linked by address; the helpers below are
// constexpr so that no record needs code to run at load.

#pragma once

#include "gauge_api.h"

// ---- Exports -----------------------------------------------------------------------------------

// ImportTable and Linkage leave the module by name, as data. In the Windows build the module
// definition file exports them; natively they are the only symbols with default visibility.
#if defined(_WIN32)
#define GAUGE_EXPORT extern "C"
#else
#define GAUGE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// ---- Readout colours ---------------------------------------------------------------------------

constexpr COLORREF32 COLOR_GREEN = 0x00FF00;
constexpr COLORREF32 COLOR_YELLOW = 0x00FFFF;
constexpr COLORREF32 COLOR_RED = 0x0000FF;
constexpr COLORREF32 COLOR_CYAN = 0xFFFF00;
constexpr COLORREF32 COLOR_BLACK = 0x000000;
constexpr COLORREF32 COLOR_HIGHLIGHT = 0x5C5C5C;

// ---- Record helpers ----------------------------------------------------------------------------

template <class Element>
constexpr ELEMENT_HEADER* element(Element& record) {
  return &record.header;
}

constexpr ELEMENT_STATIC_IMAGE static_image(UINT32 bitmap, FLAGS32 image_flags, GAUGEHDR* gauge,
                                            ELEMENT_HEADER** next,
                                            FAILURE_RECORD* failure = nullptr) {
  return {
      {ELEMENT_TYPE_STATIC_IMAGE, bitmap, {0, 0}, gauge, next, failure, image_flags, 0, nullptr},
      nullptr};
}

// The look every readout of the modules shares but for box, colour, font and character count:
// black background, the highlight grey, weight 400, character set 1, centred on one line.
constexpr STRING_LOOK readout_look(SINT32 width, SINT32 height, COLORREF32 color, const char* font,
                                   UINT32 characters) {
  return {{width, height}, color,     COLOR_BLACK, COLOR_HIGHLIGHT, font, 400, 1,
          TEXT_READOUT,    characters};
}

struct Tokens {
  UINT32 first;
  UINT32 second;
  UINT32 third;
};

constexpr MODULE_VAR module_var(UINT32 token) { return {token, 0, 0.0}; }

// A version-700 readout.
constexpr ELEMENT_STRING string_element(PIXPOINT position, Tokens tokens, STRING_LOOK look,
                                        STRING_CALLBACK callback, GAUGEHDR* gauge,
                                        ELEMENT_HEADER** next = nullptr,
                                        FAILURE_RECORD* failure = nullptr) {
  return {{ELEMENT_TYPE_STRING, RESOURCE_NONE, position, gauge, next, failure, IMAGE_FLAGS_STRING,
           0, nullptr},
          {module_var(tokens.first), module_var(tokens.second), module_var(tokens.third)},
          look,
          nullptr,
          callback,
          nullptr};
}

// A version-610 readout.
constexpr ELEMENT_STRING_610 string_element_610(PIXPOINT position, Tokens tokens, STRING_LOOK look,
                                                STRING_CALLBACK_610 callback, GAUGEHDR* gauge,
                                                ELEMENT_HEADER** next = nullptr,
                                                FAILURE_RECORD* failure = nullptr) {
  return {{ELEMENT_TYPE_STRING, RESOURCE_NONE, position, gauge, next, failure, IMAGE_FLAGS_STRING,
           0, nullptr},
          {module_var(tokens.first), module_var(tokens.second), module_var(tokens.third)},
          callback,
          look,
          nullptr,
          nullptr};
}

// An icon whose callback picks one of images bitmaps first_bitmap, first_bitmap + 1, ...
constexpr ELEMENT_ICON icon_element(UINT32 first_bitmap, PIXPOINT position, UINT32 token,
                                    UINT32 images, ICON_CALLBACK callback, GAUGEHDR* gauge) {
  return {{ELEMENT_TYPE_ICON, first_bitmap, position, gauge, nullptr, nullptr, IMAGE_FLAGS_ICON, 0,
           nullptr},
          module_var(token),
          ICON_SWITCH_BY_CALLBACK,
          images,
          callback,
          0,
          nullptr};
}

// Mouse areas. A parent carries a tooltip (help identifier, 0 for none); a child is a clickable
// area with the hand cursor that answers a left single click.
constexpr PIXBOX WHOLE_GAUGE = {0, 0, 0, 0};

constexpr MOUSERECT mouse_parent(PIXBOX box, UINT32 help_id) {
  return {MOUSE_RECT_PARENT, box, CURSOR_NONE, help_id, 0, 0, nullptr, nullptr};
}
constexpr MOUSERECT mouse_child(PIXBOX box, MOUSE_FUNCTION callback) {
  return {MOUSE_RECT_CHILD, box, CURSOR_HAND, 0, MOUSE_LEFTSINGLE, 0, callback, nullptr};
}
constexpr MOUSERECT mouse_end_parent() {
  return {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr};
}
constexpr MOUSERECT mouse_end_list() {
  return {MOUSE_RECT_EOL, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr, nullptr};
}

// ---- Gauge routines ----------------------------------------------------------------------------

// Each routine reads the PANELS table afresh from ImportTable through Panels(), hands the root
// element on, and ignores whatever the host returns.

// Version 610: the routines of one gauge, which also install, register and unregister that
// gauge's mouse-area list themselves.
template <PANELS* (*Panels)(), GAUGEHDR* Header, MOUSERECT* MouseList>
struct GaugeRoutines610 {
  static ELEMENT_HEADER* root() { return Header->elements_list[0]; }

  static void GAUGE_CALL query() { Panels()->element_list_query(root()); }
  static void GAUGE_CALL install(UINT32 value) {
    Panels()->element_list_install(root(), value);
    // The root refers to its loaded image only once element_list_install has returned.
    IMAGE* image = reinterpret_cast<ELEMENT_STATIC_IMAGE*>(root())->image;
    Panels()->mouse_list_install(MouseList, Header, &image->dim);
    Panels()->mouse_list_register(MouseList, Header);
  }
  static void GAUGE_CALL initialize() { Panels()->element_list_initialize(root()); }
  static void GAUGE_CALL update() { Panels()->element_list_update(root()); }
  static void GAUGE_CALL generate(UINT32 value) { Panels()->element_list_generate(root(), value); }
  static void GAUGE_CALL draw() { Panels()->element_list_plot(root()); }
  static void GAUGE_CALL kill() {
    Panels()->mouse_list_unregister(MouseList, Header);
    Panels()->element_list_kill(root());
  }
};

// Version 700: one set for every gauge of the module. The routines take nothing that names a
// gauge, so they always pass the root of the module's first gauge; the host installs the
// mouse-area list named in each header itself.
template <PANELS* (*Panels)(), GAUGEHDR* FirstGauge>
struct GaugeRoutines700 {
  static ELEMENT_HEADER* root() { return FirstGauge->elements_list[0]; }

  static void GAUGE_CALL query() { Panels()->element_list_query(root()); }
  static void GAUGE_CALL install(UINT32 value) { Panels()->element_list_install(root(), value); }
  static void GAUGE_CALL initialize() { Panels()->element_list_initialize(root()); }
  static void GAUGE_CALL update() { Panels()->element_list_update(root()); }
  static void GAUGE_CALL generate(UINT32 value) { Panels()->element_list_generate(root(), value); }
  static void GAUGE_CALL draw() { Panels()->element_list_plot(root()); }
  static void GAUGE_CALL kill() { Panels()->element_list_kill(root()); }
};

// ---- Gauge header ------------------------------------------------------------------------------

template <class Routines>
constexpr GAUGEHDR gauge_header(UINT32 version, const char* name, ELEMENT_HEADER** elements_list,
                                UINT32 width_mm, MOUSERECT* mouse_list) {
  return {version,
          name,
          elements_list,
          &Routines::query,
          &Routines::install,
          &Routines::initialize,
          &Routines::update,
          &Routines::generate,
          &Routines::draw,
          &Routines::kill,
          width_mm,
          mouse_list,
          {nullptr, nullptr, nullptr, nullptr}};
}

// The PANELS table as the host stored it in an ImportTable entry.
inline PANELS* panels_of(const GAUGESIMPORT_ENTRY& entry) {
  return static_cast<PANELS*>(entry.ptr);
}

// Module init and deinit of every module: nothing to do.
inline void GAUGE_CALL module_init_nothing() {}
inline void GAUGE_CALL module_deinit_nothing() {}
