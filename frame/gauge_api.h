// The host interface of the gauge modules, as this project defines it.
//
// A gauge module and the flight simulator that loads it meet only through the plain records
// below: the module defines them statically and exports two of them (ImportTable, Linkage); the
// host fills its own fields, calls the module's routines and callbacks, and offers its panel
// services through the PANELS table. Every layout decision of that meeting lives in this one file.
//
// Sections: scalar types and calling convention; host variables; element records (header,
// static image, string in its two forms, icon); mouse areas; gauge header; PANELS services;
// the two exported records.
//
// Fields marked "host" are 0 in the module's records; the host fills them.

#pragma once

#include <cstddef>
#include <cstdint>

// ---- Scalar types and calling convention -------------------------------------------------------

typedef double FLOAT64;
typedef std::uint32_t UINT32;
typedef std::int32_t SINT32;
typedef std::uint32_t FLAGS32;
typedef std::uint32_t COLORREF32;  // 0x00BBGGRR: red in the low byte

// Every routine and callback the host calls, and every service it offers, uses the platform's
// standard calling convention for system interfaces.
#if defined(_WIN32) && !defined(_WIN64)
#define GAUGE_CALL __stdcall
#else
#define GAUGE_CALL
#endif

struct PIXPOINT {
  SINT32 x;
  SINT32 y;
};

struct PIXBOX {
  SINT32 x;
  SINT32 y;
  SINT32 w;
  SINT32 h;
};

// ---- Host variables ----------------------------------------------------------------------------

// A source variable of an element, or a module's own variable record. The module sets only the
// token; the host keeps the current value as a 64-bit float. Token 0 marks an unused variable.
struct MODULE_VAR {
  UINT32 id;         // host variable token
  UINT32 host_slot;  // host
  FLOAT64 value;     // host: the current value
};

// Host variable tokens that have names in the system.
enum : UINT32 {
  TOKEN_NONE = 0,
  TICK18 = 1,           // the host's tick counter, 18 per second
  GROUND_ALTITUDE = 2,  // ground elevation, 1/256 metre
  CLOCK_HOUR = 3,
  CLOCK_MINUTE = 4,
  CLOCK_SECOND = 5,
};

// ---- Element records ---------------------------------------------------------------------------

struct GAUGEHDR;
struct ELEMENT_HEADER;
struct ELEMENT_STRING;
struct ELEMENT_ICON;

enum ELEMENT_TYPE : UINT32 {
  ELEMENT_TYPE_STATIC_IMAGE = 1,
  ELEMENT_TYPE_STRING = 2,
  ELEMENT_TYPE_ICON = 3,
};

// A failure record is a list of (key, action) pairs ended by the pair (0, 0); the host
// interprets the pairs.
struct FAILURE_RECORD {
  UINT32 key;
  UINT32 action;
};

constexpr UINT32 RESOURCE_NONE = 0xFFFFFFFF;  // resource identifier of a string element

// Image flags the modules use.
constexpr FLAGS32 IMAGE_FLAGS_ROOT = 1;                // root static image
constexpr FLAGS32 IMAGE_FLAGS_ROOT_UNSCALED = 0x4001;  // root static image drawn as is
constexpr FLAGS32 IMAGE_FLAGS_ICON = 3;
constexpr FLAGS32 IMAGE_FLAGS_STRING = 6;

// A loaded image, as the host keeps it.
struct IMAGE {
  PIXPOINT dim;     // width and height in pixels
  void* host_data;  // host
};

// Common head of every element record.
struct ELEMENT_HEADER {
  ELEMENT_TYPE element_type;
  UINT32 resource_id;      // bitmap of a static image or an icon's first image; RESOURCE_NONE
  PIXPOINT position;       // within the gauge's root bitmap
  GAUGEHDR* gauge_header;  // the gauge for which the record was defined
  ELEMENT_HEADER** next_element;    // next list, ended by a null pointer; or null
  FAILURE_RECORD* failure_systems;  // or null
  FLAGS32 image_flags;
  UINT32 host_flags;  // host
  void* host_data;    // host
};

struct ELEMENT_STATIC_IMAGE {
  ELEMENT_HEADER header;
  IMAGE* image;  // host: the loaded image, from element_list_install on
};

// Readout callbacks. A version-700 callback receives its own element; a version-610 callback
// receives the current value of its element's first source variable.
typedef FLOAT64(GAUGE_CALL* STRING_CALLBACK)(ELEMENT_STRING* element);
typedef FLOAT64(GAUGE_CALL* STRING_CALLBACK_610)(FLOAT64 value);

// Text drawing flags of a string element (the platform's DrawText flags).
constexpr FLAGS32 TEXT_CENTER = 0x01;
constexpr FLAGS32 TEXT_VCENTER = 0x04;
constexpr FLAGS32 TEXT_SINGLELINE = 0x20;
constexpr FLAGS32 TEXT_READOUT = TEXT_CENTER | TEXT_VCENTER | TEXT_SINGLELINE;  // 37

// The appearance of a readout, common to both string record forms.
struct STRING_LOOK {
  PIXPOINT img_size;  // text box, pixels
  COLORREF32 fg_color;
  COLORREF32 bg_color;
  COLORREF32 hilite_color;
  const char* font_name;
  SINT32 font_weight;
  UINT32 char_set;
  FLAGS32 draw_text_flags;
  UINT32 max_string_length;  // character count; the text buffer holds this plus a terminator
};

// String element, version-700 form.
struct ELEMENT_STRING {
  ELEMENT_HEADER header;
  MODULE_VAR source_var[3];
  STRING_LOOK look;
  char* string;  // host: the text buffer, supplied before the callback first runs
  STRING_CALLBACK update_cb;
  void* host_data;  // host
};

// String element, version-610 form: the callback stands before the look and takes a value.
struct ELEMENT_STRING_610 {
  ELEMENT_HEADER header;
  MODULE_VAR source_var[3];
  STRING_CALLBACK_610 update_cb;
  STRING_LOOK look;
  char* string;     // host: the text buffer
  void* host_data;  // host
};

// Icon callback: returns the index of the image to show, or -1 for none.
typedef FLOAT64(GAUGE_CALL* ICON_CALLBACK)(ELEMENT_ICON* element);

constexpr UINT32 ICON_SWITCH_BY_CALLBACK = 3;

struct ELEMENT_ICON {
  ELEMENT_HEADER header;
  MODULE_VAR source_var;
  UINT32 switch_type;
  UINT32 switch_count;  // number of images; image i has resource identifier resource_id + i
  ICON_CALLBACK update_cb;
  SINT32 image_index;  // host: the image shown since the last update, -1 for none
  void* host_data;     // host
};

// ---- Mouse areas -------------------------------------------------------------------------------

enum MOUSE_RECT_TYPE : UINT32 {
  MOUSE_RECT_EOL = 0,
  MOUSE_RECT_PARENT = 1,
  MOUSE_RECT_CHILD = 2,
  MOUSE_RECT_END_PARENT = 3,
};

// Mouse callback: the point of the event and the mouse event flags; returns 1.
typedef SINT32(GAUGE_CALL* MOUSE_FUNCTION)(PIXPOINT* point, FLAGS32 mouse_flags);

constexpr SINT32 CURSOR_NONE = -1;
constexpr SINT32 CURSOR_HAND = 5;
constexpr FLAGS32 MOUSE_LEFTSINGLE = 0x20000000;

struct MOUSERECT {
  MOUSE_RECT_TYPE rect_type;
  PIXBOX relative_box;  // all four 0: the whole gauge
  SINT32 cursor;
  UINT32 help_id;  // the host's tooltip text, 0 for none
  FLAGS32 event_flags;
  UINT32 event_id;
  MOUSE_FUNCTION mouse_function;
  void* api_data;
};

// ---- Gauge header ------------------------------------------------------------------------------

constexpr UINT32 GAUGE_HEADER_VERSION_610 = 610;
constexpr UINT32 GAUGE_HEADER_VERSION_700 = 700;

typedef void(GAUGE_CALL* QUERY_ROUTINE)(void);
typedef void(GAUGE_CALL* INSTALL_ROUTINE)(UINT32 value);
typedef void(GAUGE_CALL* INITIALIZE_ROUTINE)(void);
typedef void(GAUGE_CALL* UPDATE_ROUTINE)(void);
typedef void(GAUGE_CALL* GENERATE_ROUTINE)(UINT32 value);
typedef void(GAUGE_CALL* DRAW_ROUTINE)(void);
typedef void(GAUGE_CALL* KILL_ROUTINE)(void);

struct GAUGEHDR {
  UINT32 gauge_header_version;     // 610 or 700
  const char* gauge_name;          // the name a panel configuration asks for
  ELEMENT_HEADER** elements_list;  // one entry: the root element
  QUERY_ROUTINE query_routine;
  INSTALL_ROUTINE install_routine;
  INITIALIZE_ROUTINE initialize_routine;
  UPDATE_ROUTINE update_routine;
  GENERATE_ROUTINE generate_routine;
  DRAW_ROUTINE draw_routine;
  KILL_ROUTINE kill_routine;
  UINT32 size_x_mm;       // default width, millimetres
  MOUSERECT* mouse_rect;  // version 700 only: the mouse-area list the host installs, or null
  void* host_data[4];     // host
};

// ---- Host panel services -----------------------------------------------------------------------

struct PANELS {
  void(GAUGE_CALL* element_list_query)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_install)(ELEMENT_HEADER* root, UINT32 value);
  void(GAUGE_CALL* element_list_initialize)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_update)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_generate)(ELEMENT_HEADER* root, UINT32 value);
  void(GAUGE_CALL* element_list_plot)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_kill)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* mouse_list_install)(MOUSERECT* list, GAUGEHDR* header, PIXPOINT* size);
  void(GAUGE_CALL* mouse_list_register)(MOUSERECT* list, GAUGEHDR* header);
  void(GAUGE_CALL* mouse_list_unregister)(MOUSERECT* list, GAUGEHDR* header);
  void(GAUGE_CALL* lookup_var)(MODULE_VAR* var);  // refreshes var->value from var->id
};

// ---- The two exported records ------------------------------------------------------------------

// ImportTable: entries of an identifier and a pointer that the host fills when it binds the
// module, ended by the entry (0, null).
struct GAUGESIMPORT_ENTRY {
  UINT32 id;
  void* ptr;
};

constexpr UINT32 IMPORT_END = 0;
constexpr UINT32 IMPORT_DATA_BLOCK = 2;  // an array of 32-bit words
constexpr UINT32 IMPORT_PANELS = 0x0F;   // the PANELS table

template <std::size_t N>
struct GAUGESIMPORT {
  GAUGESIMPORT_ENTRY entry[N];
};

// Linkage: the fixed head, followed directly by the gauge header pointers, ended by null.
constexpr UINT32 MODULE_ID = 0x13;

typedef void(GAUGE_CALL* MODULE_INIT)(void);
typedef void(GAUGE_CALL* MODULE_DEINIT)(void);

struct GAUGESLINKAGE_HEAD {
  UINT32 module_id;
  MODULE_INIT module_init;
  MODULE_DEINIT module_deinit;
  UINT32 reserved[3];
};

template <std::size_t GaugeCount>
struct GAUGESLINKAGE {
  GAUGESLINKAGE_HEAD head;
  GAUGEHDR* gauge_header_ptr[GaugeCount + 1];
};

// The gauge header list of any Linkage record, for a host that sees only the head.
inline GAUGEHDR* const* linkage_gauges(const GAUGESLINKAGE_HEAD* head) {
  return reinterpret_cast<GAUGEHDR* const*>(reinterpret_cast<const char*>(head) +
                                            sizeof(GAUGESLINKAGE_HEAD));
}

static_assert(offsetof(GAUGESLINKAGE<1>, gauge_header_ptr) == sizeof(GAUGESLINKAGE_HEAD),
              "the header pointers follow the head directly");
