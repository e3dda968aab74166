// The module frame: what every gauge module is built from.
//
// Sections: exports; readout colours; record helpers, so that a module's records read like the
// tables that define them; the gauge routine sets of header versions 610 and 700; the gauge
// header helper; ImportTable and Linkage, whose forms every module shares.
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

constexpr GAUGE_COLOUR GAUGE_COLOUR_GREEN = 0x00FF00;
constexpr GAUGE_COLOUR GAUGE_COLOUR_YELLOW = 0x00FFFF;
constexpr GAUGE_COLOUR GAUGE_COLOUR_RED = 0x0000FF;
constexpr GAUGE_COLOUR GAUGE_COLOUR_CYAN = 0xFFFF00;
constexpr GAUGE_COLOUR GAUGE_COLOUR_BLACK = 0x000000;
constexpr GAUGE_COLOUR GAUGE_COLOUR_HIGHLIGHT = 0x5C5C5C;

// The box of a mouse area that covers the whole gauge.
constexpr GAUGE_BOX GAUGE_WHOLE_GAUGE = {0, 0, 0, 0};

// Everything below lives in namespace frame, so that the frame's helpers do not meet a module's
// own names by accident; the interface's names, and the constants above, carry the GAUGE_ prefix
// instead.
namespace frame {

// ---- Record helpers ----------------------------------------------------------------------------

template <class Element>
constexpr ELEMENT_HEADER* element(Element& record) {
  return &record.header;
}

constexpr ELEMENT_STATIC_IMAGE static_image(uint32_t bitmap, uint32_t image_flags, GAUGEHDR* gauge,
                                            ELEMENT_HEADER** next,
                                            GAUGE_FAILURE_RECORD* failure = nullptr) {
  return {
      {GAUGE_ELEMENT_STATIC_IMAGE, bitmap, {0, 0}, gauge, next, failure, image_flags, 0, nullptr},
      nullptr};
}

// The look every readout of the modules shares but for box, colour, font and character count:
// black background, the highlight grey, weight 400, character set 1, centred on one line.
constexpr GAUGE_STRING_LOOK readout_look(int32_t width, int32_t height, GAUGE_COLOUR color,
                                         const char* font, uint32_t characters) {
  return {{width, height},    color,     GAUGE_COLOUR_BLACK, GAUGE_COLOUR_HIGHLIGHT, font, 400, 1,
          GAUGE_TEXT_READOUT, characters};
}

struct Tokens {
  uint32_t first;
  uint32_t second;
  uint32_t third;
};

constexpr MODULE_VAR module_var(uint32_t token) { return {token, 0, 0.0}; }

// A readout record of either form: both hold the same fields, in their own order. A readout has
// no bitmap; the host supplies its text buffer.
template <class Record, class Callback>
constexpr Record readout_record(GAUGE_POINT position, Tokens tokens, GAUGE_STRING_LOOK look,
                                Callback callback, GAUGEHDR* gauge, ELEMENT_HEADER** next,
                                GAUGE_FAILURE_RECORD* failure) {
  Record record{};
  record.header = {GAUGE_ELEMENT_STRING,
                   GAUGE_RESOURCE_NONE,
                   position,
                   gauge,
                   next,
                   failure,
                   GAUGE_IMAGE_FLAGS_STRING,
                   0,
                   nullptr};
  record.source_var[0] = module_var(tokens.first);
  record.source_var[1] = module_var(tokens.second);
  record.source_var[2] = module_var(tokens.third);
  record.look = look;
  record.update_cb = callback;
  return record;
}

// A version-700 readout.
constexpr ELEMENT_STRING string_element(GAUGE_POINT position, Tokens tokens, GAUGE_STRING_LOOK look,
                                        GAUGE_STRING_CALLBACK callback, GAUGEHDR* gauge,
                                        ELEMENT_HEADER** next = nullptr,
                                        GAUGE_FAILURE_RECORD* failure = nullptr) {
  return readout_record<ELEMENT_STRING>(position, tokens, look, callback, gauge, next, failure);
}

// A version-610 readout.
constexpr GAUGE_ELEMENT_STRING_610 string_element_610(
    GAUGE_POINT position, Tokens tokens, GAUGE_STRING_LOOK look, GAUGE_STRING_CALLBACK_610 callback,
    GAUGEHDR* gauge, ELEMENT_HEADER** next = nullptr, GAUGE_FAILURE_RECORD* failure = nullptr) {
  return readout_record<GAUGE_ELEMENT_STRING_610>(position, tokens, look, callback, gauge, next,
                                                  failure);
}

// An icon whose callback picks one of images bitmaps first_bitmap, first_bitmap + 1, ...
constexpr ELEMENT_ICON icon_element(uint32_t first_bitmap, GAUGE_POINT position, uint32_t token,
                                    uint32_t images, GAUGE_ICON_CALLBACK callback,
                                    GAUGEHDR* gauge) {
  return {{GAUGE_ELEMENT_ICON, first_bitmap, position, gauge, nullptr, nullptr,
           GAUGE_IMAGE_FLAGS_ICON, 0, nullptr},
          module_var(token),
          GAUGE_ICON_SWITCH_BY_CALLBACK,
          images,
          callback,
          0,
          nullptr};
}

// Mouse areas. A parent carries a tooltip (help identifier, 0 for none); a child is a clickable
// area with the hand cursor that answers a left single click.
constexpr MOUSERECT mouse_parent(GAUGE_BOX box, uint32_t help_id) {
  return {GAUGE_MOUSE_PARENT, box, GAUGE_CURSOR_NONE, help_id, 0, 0, nullptr, nullptr};
}
constexpr MOUSERECT mouse_child(GAUGE_BOX box, GAUGE_MOUSE_CALLBACK callback) {
  return {GAUGE_MOUSE_CHILD,       box, GAUGE_CURSOR_HAND, 0,
          GAUGE_MOUSE_LEFT_SINGLE, 0,   callback,          nullptr};
}
constexpr MOUSERECT mouse_end_parent() {
  return {GAUGE_MOUSE_END_OF_PARENT, {0, 0, 0, 0}, GAUGE_CURSOR_NONE, 0, 0, 0, nullptr, nullptr};
}
constexpr MOUSERECT mouse_end_list() {
  return {GAUGE_MOUSE_END_OF_LIST, {0, 0, 0, 0}, GAUGE_CURSOR_NONE, 0, 0, 0, nullptr, nullptr};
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
  static void GAUGE_CALL install(uint32_t value) {
    Panels()->element_list_install(root(), value);
    // The root refers to its loaded image only once element_list_install has returned.
    GAUGE_IMAGE* image = reinterpret_cast<ELEMENT_STATIC_IMAGE*>(root())->image;
    Panels()->mouse_list_install(MouseList, Header, &image->dim);
    Panels()->mouse_list_register(MouseList, Header);
  }
  static void GAUGE_CALL initialize() { Panels()->element_list_initialize(root()); }
  static void GAUGE_CALL update() { Panels()->element_list_update(root()); }
  static void GAUGE_CALL generate(uint32_t value) {
    Panels()->element_list_generate(root(), value);
  }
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
  static void GAUGE_CALL install(uint32_t value) { Panels()->element_list_install(root(), value); }
  static void GAUGE_CALL initialize() { Panels()->element_list_initialize(root()); }
  static void GAUGE_CALL update() { Panels()->element_list_update(root()); }
  static void GAUGE_CALL generate(uint32_t value) {
    Panels()->element_list_generate(root(), value);
  }
  static void GAUGE_CALL draw() { Panels()->element_list_plot(root()); }
  static void GAUGE_CALL kill() { Panels()->element_list_kill(root()); }
};

// ---- Gauge header ------------------------------------------------------------------------------

template <class Routines>
constexpr GAUGEHDR gauge_header(uint32_t version, const char* name, ELEMENT_HEADER** elements_list,
                                uint32_t width_mm, MOUSERECT* mouse_list) {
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

// ---- ImportTable and Linkage -------------------------------------------------------------------

// A module declares its two exports and defines them from the forms below, stating only what is
// its own: which ImportTable it asks for, its gauges, and its module deinit if it has one.
//
//   GAUGE_EXPORT PanelsImport ImportTable;
//   GAUGE_EXPORT GAUGESLINKAGE<1> Linkage;
//   constinit PanelsImport ImportTable = kPanelsImport;
//   constinit GAUGESLINKAGE<1> Linkage = module_linkage({&the_gauge});

// The two ImportTables the modules ask for: the PANELS table only, or the PANELS table and the
// host data block. The host fills each entry's pointer when it binds the module.
using PanelsImport = GAUGESIMPORT<2>;
using PanelsAndDataBlockImport = GAUGESIMPORT<3>;

inline constexpr PanelsImport kPanelsImport = {{
    {GAUGE_IMPORT_PANELS, nullptr},
    {GAUGE_IMPORT_END, nullptr},
}};
inline constexpr PanelsAndDataBlockImport kPanelsAndDataBlockImport = {{
    {GAUGE_IMPORT_PANELS, nullptr},
    {GAUGE_IMPORT_DATA_BLOCK, nullptr},
    {GAUGE_IMPORT_END, nullptr},
}};

// The PANELS table as the host stored it in an ImportTable entry.
inline PANELS* panels_of(const GAUGE_IMPORT_ENTRY& entry) {
  return static_cast<PANELS*>(entry.ptr);
}

// The PANELS table of either ImportTable, which stands in its first entry. Read it afresh at
// every use: the host may bind the module again.
template <size_t EntryCount>
inline PANELS* panels_in(const GAUGESIMPORT<EntryCount>& table) {
  return panels_of(table.entry[0]);
}

// The host data block, 32-bit words, or null when the host supplies none.
inline const int32_t* data_block_in(const PanelsAndDataBlockImport& table) {
  return static_cast<const int32_t*>(table.entry[1].ptr);
}

// Module init and deinit of every module: nothing to do.
inline void GAUGE_CALL module_init_nothing() {}
inline void GAUGE_CALL module_deinit_nothing() {}

// Linkage: the module's gauges in the order given, ended by null; module init does nothing, and
// module deinit is the one given, or nothing.
template <size_t GaugeCount>
constexpr GAUGESLINKAGE<GaugeCount> module_linkage(
    GAUGEHDR* const (&gauges)[GaugeCount], GAUGE_MODULE_ROUTINE deinit = module_deinit_nothing) {
  GAUGESLINKAGE<GaugeCount> linkage = {{GAUGE_MODULE_ID, module_init_nothing, deinit, {0, 0, 0}},
                                       {}};
  for (size_t i = 0; i < GaugeCount; ++i) linkage.gauge_header_ptr[i] = gauges[i];
  linkage.gauge_header_ptr[GaugeCount] = nullptr;
  return linkage;
}

}  // namespace frame
