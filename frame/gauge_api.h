/* The host interface of the gauge modules, as this project defines it.
 *
 * A gauge module and the host that loads it meet only through the plain records below: the
 * module defines them statically and exports two of them (ImportTable, Linkage); the host fills
 * its own fields, calls the module's routines and callbacks, and offers its panel services through
 * the PANELS table. Every layout decision of that meeting lives in this one file, and the layout
 * of the 32-bit Windows build is pinned field by field at its end.
 *
 * The header is C as well as C++ and can be included before or after <windows.h>: the records
 * the interface names (GAUGEHDR, ELEMENT_HEADER, ELEMENT_STATIC_IMAGE, ELEMENT_STRING,
 * ELEMENT_ICON, MODULE_VAR, MOUSERECT, PANELS, GAUGESIMPORT, GAUGESLINKAGE, FLOAT64, TICK18, ...)
 * carry their own names; everything this project adds carries the prefix GAUGE_. The templates
 * for the exported records are C++ only.
 *
 * Sections: scalar types and calling convention; host variables; element records (header,
 * static image, string in its two forms, icon); mouse areas; gauge header; PANELS services;
 * the two exported records; the layout of the 32-bit Windows build.
 *
 * Fields marked "host" are 0 in the module's records; the host fills them. */

#ifndef GAUGE_API_H
#define GAUGE_API_H

#include <stddef.h>
#include <stdint.h>

/* Records are laid out with the platform's natural alignment (8 bytes for a FLOAT64), whatever
 * packing the including program has set. */
#pragma pack(push, 8)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Scalar types and calling convention ------------------------------------------------------
 */

typedef double FLOAT64;

/* Every routine and callback the host calls, and every service it offers, uses the platform's
 * standard calling convention for system interfaces. */
#if defined(_WIN32) && !defined(_WIN64)
#define GAUGE_CALL __stdcall
#else
#define GAUGE_CALL
#endif

typedef struct GAUGE_POINT {
  int32_t x;
  int32_t y;
} GAUGE_POINT;

typedef struct GAUGE_BOX {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
} GAUGE_BOX;

/* Colours are Windows colour values, 0x00BBGGRR: red in the low byte. */
typedef uint32_t GAUGE_COLOUR;

/* ---- Host variables ----------------------------------------------------------------------------
 */

/* A source variable of an element, or a module's own variable record. The module sets only the
 * token; the host keeps the current value as a 64-bit float. Token 0 marks an unused variable. */
typedef struct MODULE_VAR {
  uint32_t id;        /* host variable token */
  uint32_t host_slot; /* host */
  FLOAT64 value;      /* host: the current value */
} MODULE_VAR;

/* Host variable tokens that the interface names. */
#define GAUGE_TOKEN_NONE 0u
#define TICK18 1u          /* the host's tick counter, 18 per second */
#define GROUND_ALTITUDE 2u /* ground elevation, 1/256 metre */
#define CLOCK_HOUR 3u
#define CLOCK_MINUTE 4u
#define CLOCK_SECOND 5u

/* ---- Element records ---------------------------------------------------------------------------
 */

typedef struct GAUGEHDR GAUGEHDR;
typedef struct ELEMENT_HEADER ELEMENT_HEADER;
typedef struct ELEMENT_STRING ELEMENT_STRING;
typedef struct ELEMENT_ICON ELEMENT_ICON;

/* Element kinds (ELEMENT_HEADER.element_type). */
#define GAUGE_ELEMENT_STATIC_IMAGE 1u
#define GAUGE_ELEMENT_STRING 2u
#define GAUGE_ELEMENT_ICON 3u

/* A failure record is a list of (key, action) pairs ended by the pair (0, 0); the host
 * interprets the pairs. */
typedef struct GAUGE_FAILURE_RECORD {
  uint32_t key;
  uint32_t action;
} GAUGE_FAILURE_RECORD;

/* The resource identifier of a string element, which has no bitmap. */
#define GAUGE_RESOURCE_NONE 0xFFFFFFFFu

/* Image flags the modules use. */
#define GAUGE_IMAGE_FLAGS_ROOT 1u               /* root static image */
#define GAUGE_IMAGE_FLAGS_ROOT_UNSCALED 0x4001u /* root static image drawn as is */
#define GAUGE_IMAGE_FLAGS_ICON 3u
#define GAUGE_IMAGE_FLAGS_STRING 6u

/* A loaded image, as the host keeps it. */
typedef struct GAUGE_IMAGE {
  GAUGE_POINT dim; /* width and height in pixels */
  void* host_data; /* host */
} GAUGE_IMAGE;

/* Common head of every element record. */
struct ELEMENT_HEADER {
  uint32_t element_type;                 /* GAUGE_ELEMENT_... */
  uint32_t resource_id;                  /* bitmap of a static image or an icon's first image */
  GAUGE_POINT position;                  /* within the gauge's root bitmap */
  GAUGEHDR* gauge_header;                /* the gauge for which the record was defined */
  ELEMENT_HEADER** next_element;         /* next list, ended by a null pointer; or null */
  GAUGE_FAILURE_RECORD* failure_systems; /* or null */
  uint32_t image_flags;
  uint32_t host_flags; /* host */
  void* host_data;     /* host */
};

typedef struct ELEMENT_STATIC_IMAGE {
  ELEMENT_HEADER header;
  GAUGE_IMAGE* image; /* host: the loaded image, from element_list_install on */
} ELEMENT_STATIC_IMAGE;

/* Readout callbacks. A version-700 callback receives its own element; a version-610 callback
 * receives the current value of its element's first source variable. */
typedef FLOAT64(GAUGE_CALL* GAUGE_STRING_CALLBACK)(ELEMENT_STRING* element);
typedef FLOAT64(GAUGE_CALL* GAUGE_STRING_CALLBACK_610)(FLOAT64 value);

/* Text drawing flags of a string element (the values of the platform's DrawText flags). */
#define GAUGE_TEXT_CENTER 0x01u
#define GAUGE_TEXT_VCENTER 0x04u
#define GAUGE_TEXT_SINGLELINE 0x20u
#define GAUGE_TEXT_READOUT                                               \
  (GAUGE_TEXT_CENTER | GAUGE_TEXT_VCENTER | GAUGE_TEXT_SINGLELINE) /* 37 \
                                                                    */

/* The appearance of a readout, common to both string record forms. */
typedef struct GAUGE_STRING_LOOK {
  GAUGE_POINT img_size; /* text box, pixels */
  GAUGE_COLOUR fg_color;
  GAUGE_COLOUR bg_color;
  GAUGE_COLOUR hilite_color;
  const char* font_name;
  int32_t font_weight;
  uint32_t char_set;
  uint32_t draw_text_flags;
  uint32_t max_string_length; /* character count; the text buffer holds this plus a terminator */
} GAUGE_STRING_LOOK;

/* String element, version-700 form. */
struct ELEMENT_STRING {
  ELEMENT_HEADER header;
  MODULE_VAR source_var[3];
  GAUGE_STRING_LOOK look;
  char* string; /* host: the text buffer, supplied before the callback first runs */
  GAUGE_STRING_CALLBACK update_cb;
  void* host_data; /* host */
};

/* String element, version-610 form: the callback stands before the look and takes a value. */
typedef struct GAUGE_ELEMENT_STRING_610 {
  ELEMENT_HEADER header;
  MODULE_VAR source_var[3];
  GAUGE_STRING_CALLBACK_610 update_cb;
  GAUGE_STRING_LOOK look;
  char* string;    /* host: the text buffer */
  void* host_data; /* host */
} GAUGE_ELEMENT_STRING_610;

/* Icon callback: returns the index of the image to show, or -1 for none. */
typedef FLOAT64(GAUGE_CALL* GAUGE_ICON_CALLBACK)(ELEMENT_ICON* element);

#define GAUGE_ICON_SWITCH_BY_CALLBACK 3u

struct ELEMENT_ICON {
  ELEMENT_HEADER header;
  MODULE_VAR source_var;
  uint32_t switch_type;
  uint32_t switch_count; /* number of images; image i has resource identifier resource_id + i */
  GAUGE_ICON_CALLBACK update_cb;
  int32_t image_index; /* host: the image shown since the last update, -1 for none */
  void* host_data;     /* host */
};

/* ---- Mouse areas -------------------------------------------------------------------------------
 */

/* Kinds of mouse area (MOUSERECT.rect_type). */
#define GAUGE_MOUSE_END_OF_LIST 0u
#define GAUGE_MOUSE_PARENT 1u
#define GAUGE_MOUSE_CHILD 2u
#define GAUGE_MOUSE_END_OF_PARENT 3u

/* Mouse callback: the point of the event and the mouse event flags; returns 1. */
typedef int32_t(GAUGE_CALL* GAUGE_MOUSE_CALLBACK)(GAUGE_POINT* point, uint32_t mouse_flags);

#define GAUGE_CURSOR_NONE (-1)
#define GAUGE_CURSOR_HAND 5

/* The event flag of a left single click. */
#define GAUGE_MOUSE_LEFT_SINGLE 0x20000000u

typedef struct MOUSERECT {
  uint32_t rect_type;     /* GAUGE_MOUSE_... */
  GAUGE_BOX relative_box; /* all four 0: the whole gauge */
  int32_t cursor;
  uint32_t help_id; /* the host's tooltip text, 0 for none */
  uint32_t event_flags;
  uint32_t event_id;
  GAUGE_MOUSE_CALLBACK mouse_function;
  void* api_data;
} MOUSERECT;

/* ---- Gauge header ------------------------------------------------------------------------------
 */

#define GAUGE_HEADER_VERSION_610 610u
#define GAUGE_HEADER_VERSION_700 700u

/* The seven gauge routines: query, initialize, update, draw and kill take nothing; install and
 * generate take one value from the host. */
typedef void(GAUGE_CALL* GAUGE_ROUTINE)(void);
typedef void(GAUGE_CALL* GAUGE_VALUE_ROUTINE)(uint32_t value);

struct GAUGEHDR {
  uint32_t gauge_header_version;  /* 610 or 700 */
  const char* gauge_name;         /* the name a panel configuration asks for */
  ELEMENT_HEADER** elements_list; /* one entry: the root element */
  GAUGE_ROUTINE query_routine;
  GAUGE_VALUE_ROUTINE install_routine;
  GAUGE_ROUTINE initialize_routine;
  GAUGE_ROUTINE update_routine;
  GAUGE_VALUE_ROUTINE generate_routine;
  GAUGE_ROUTINE draw_routine;
  GAUGE_ROUTINE kill_routine;
  uint32_t size_x_mm;    /* default width, millimetres */
  MOUSERECT* mouse_rect; /* version 700 only: the mouse-area list the host installs, or null */
  void* host_data[4];    /* host */
};

/* ---- Host panel services -----------------------------------------------------------------------
 */

typedef struct PANELS {
  void(GAUGE_CALL* element_list_query)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_install)(ELEMENT_HEADER* root, uint32_t value);
  void(GAUGE_CALL* element_list_initialize)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_update)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_generate)(ELEMENT_HEADER* root, uint32_t value);
  void(GAUGE_CALL* element_list_plot)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* element_list_kill)(ELEMENT_HEADER* root);
  void(GAUGE_CALL* mouse_list_install)(MOUSERECT* list, GAUGEHDR* header, GAUGE_POINT* size);
  void(GAUGE_CALL* mouse_list_register)(MOUSERECT* list, GAUGEHDR* header);
  void(GAUGE_CALL* mouse_list_unregister)(MOUSERECT* list, GAUGEHDR* header);
  void(GAUGE_CALL* lookup_var)(MODULE_VAR* var); /* refreshes var->value from var->id */
} PANELS;

/* ---- The two exported records ------------------------------------------------------------------
 */

/* ImportTable: entries of an identifier and a pointer that the host fills when it binds the
 * module, ended by the entry (0, null). In C a module defines it as an array of entries. */
typedef struct GAUGE_IMPORT_ENTRY {
  uint32_t id;
  void* ptr;
} GAUGE_IMPORT_ENTRY;

#define GAUGE_IMPORT_END 0u
#define GAUGE_IMPORT_DATA_BLOCK 2u /* an array of 32-bit words */
#define GAUGE_IMPORT_PANELS 0x0Fu  /* the PANELS table */

/* Linkage: this fixed head, followed directly by the gauge header pointers, ended by null. In C
 * a module defines it as a structure of the head and an array of header pointers. */
#define GAUGE_MODULE_ID 0x13u

typedef void(GAUGE_CALL* GAUGE_MODULE_ROUTINE)(void);

typedef struct GAUGE_LINKAGE_HEAD {
  uint32_t module_id;
  GAUGE_MODULE_ROUTINE module_init;
  GAUGE_MODULE_ROUTINE module_deinit;
  uint32_t reserved[3];
} GAUGE_LINKAGE_HEAD;

#ifdef __cplusplus
} /* extern "C" */

template <size_t EntryCount>
struct GAUGESIMPORT {
  GAUGE_IMPORT_ENTRY entry[EntryCount];
};

template <size_t GaugeCount>
struct GAUGESLINKAGE {
  GAUGE_LINKAGE_HEAD head;
  GAUGEHDR* gauge_header_ptr[GaugeCount + 1];
};

/* The gauge header list of any Linkage record, for a host that sees only the head. */
inline GAUGEHDR* const* gauge_linkage_list(const GAUGE_LINKAGE_HEAD* head) {
  return reinterpret_cast<GAUGEHDR* const*>(reinterpret_cast<const char*>(head) +
                                            sizeof(GAUGE_LINKAGE_HEAD));
}
#endif

/* ---- The layout of the 32-bit Windows build ----------------------------------------------------
 */

/* Every record's size and every field's offset, as the modules expose them to a host: a change
 * of layout is a failed build, never a silent change of what a host sees. */
#if defined(_WIN32) && !defined(_WIN64)
#ifdef __cplusplus
#define GAUGE_LAYOUT(type, size) static_assert(sizeof(type) == (size), "size of " #type)
#define GAUGE_FIELD(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), "offset of " #type "." #field)
#else
#define GAUGE_LAYOUT(type, size) _Static_assert(sizeof(type) == (size), "size of " #type)
#define GAUGE_FIELD(type, field, offset) \
  _Static_assert(offsetof(type, field) == (offset), "offset of " #type "." #field)
#endif

GAUGE_LAYOUT(GAUGE_POINT, 8);
GAUGE_FIELD(GAUGE_POINT, x, 0);
GAUGE_FIELD(GAUGE_POINT, y, 4);

GAUGE_LAYOUT(GAUGE_BOX, 16);
GAUGE_FIELD(GAUGE_BOX, x, 0);
GAUGE_FIELD(GAUGE_BOX, y, 4);
GAUGE_FIELD(GAUGE_BOX, w, 8);
GAUGE_FIELD(GAUGE_BOX, h, 12);

GAUGE_LAYOUT(MODULE_VAR, 16);
GAUGE_FIELD(MODULE_VAR, id, 0);
GAUGE_FIELD(MODULE_VAR, host_slot, 4);
GAUGE_FIELD(MODULE_VAR, value, 8);

GAUGE_LAYOUT(GAUGE_FAILURE_RECORD, 8);
GAUGE_FIELD(GAUGE_FAILURE_RECORD, key, 0);
GAUGE_FIELD(GAUGE_FAILURE_RECORD, action, 4);

GAUGE_LAYOUT(GAUGE_IMAGE, 12);
GAUGE_FIELD(GAUGE_IMAGE, dim, 0);
GAUGE_FIELD(GAUGE_IMAGE, host_data, 8);

GAUGE_LAYOUT(ELEMENT_HEADER, 40);
GAUGE_FIELD(ELEMENT_HEADER, element_type, 0);
GAUGE_FIELD(ELEMENT_HEADER, resource_id, 4);
GAUGE_FIELD(ELEMENT_HEADER, position, 8);
GAUGE_FIELD(ELEMENT_HEADER, gauge_header, 16);
GAUGE_FIELD(ELEMENT_HEADER, next_element, 20);
GAUGE_FIELD(ELEMENT_HEADER, failure_systems, 24);
GAUGE_FIELD(ELEMENT_HEADER, image_flags, 28);
GAUGE_FIELD(ELEMENT_HEADER, host_flags, 32);
GAUGE_FIELD(ELEMENT_HEADER, host_data, 36);

GAUGE_LAYOUT(ELEMENT_STATIC_IMAGE, 44);
GAUGE_FIELD(ELEMENT_STATIC_IMAGE, header, 0);
GAUGE_FIELD(ELEMENT_STATIC_IMAGE, image, 40);

GAUGE_LAYOUT(GAUGE_STRING_LOOK, 40);
GAUGE_FIELD(GAUGE_STRING_LOOK, img_size, 0);
GAUGE_FIELD(GAUGE_STRING_LOOK, fg_color, 8);
GAUGE_FIELD(GAUGE_STRING_LOOK, bg_color, 12);
GAUGE_FIELD(GAUGE_STRING_LOOK, hilite_color, 16);
GAUGE_FIELD(GAUGE_STRING_LOOK, font_name, 20);
GAUGE_FIELD(GAUGE_STRING_LOOK, font_weight, 24);
GAUGE_FIELD(GAUGE_STRING_LOOK, char_set, 28);
GAUGE_FIELD(GAUGE_STRING_LOOK, draw_text_flags, 32);
GAUGE_FIELD(GAUGE_STRING_LOOK, max_string_length, 36);

GAUGE_LAYOUT(ELEMENT_STRING, 144);
GAUGE_FIELD(ELEMENT_STRING, header, 0);
GAUGE_FIELD(ELEMENT_STRING, source_var, 40);
GAUGE_FIELD(ELEMENT_STRING, look, 88);
GAUGE_FIELD(ELEMENT_STRING, string, 128);
GAUGE_FIELD(ELEMENT_STRING, update_cb, 132);
GAUGE_FIELD(ELEMENT_STRING, host_data, 136);

GAUGE_LAYOUT(GAUGE_ELEMENT_STRING_610, 144);
GAUGE_FIELD(GAUGE_ELEMENT_STRING_610, header, 0);
GAUGE_FIELD(GAUGE_ELEMENT_STRING_610, source_var, 40);
GAUGE_FIELD(GAUGE_ELEMENT_STRING_610, update_cb, 88);
GAUGE_FIELD(GAUGE_ELEMENT_STRING_610, look, 92);
GAUGE_FIELD(GAUGE_ELEMENT_STRING_610, string, 132);
GAUGE_FIELD(GAUGE_ELEMENT_STRING_610, host_data, 136);

GAUGE_LAYOUT(ELEMENT_ICON, 80);
GAUGE_FIELD(ELEMENT_ICON, header, 0);
GAUGE_FIELD(ELEMENT_ICON, source_var, 40);
GAUGE_FIELD(ELEMENT_ICON, switch_type, 56);
GAUGE_FIELD(ELEMENT_ICON, switch_count, 60);
GAUGE_FIELD(ELEMENT_ICON, update_cb, 64);
GAUGE_FIELD(ELEMENT_ICON, image_index, 68);
GAUGE_FIELD(ELEMENT_ICON, host_data, 72);

GAUGE_LAYOUT(MOUSERECT, 44);
GAUGE_FIELD(MOUSERECT, rect_type, 0);
GAUGE_FIELD(MOUSERECT, relative_box, 4);
GAUGE_FIELD(MOUSERECT, cursor, 20);
GAUGE_FIELD(MOUSERECT, help_id, 24);
GAUGE_FIELD(MOUSERECT, event_flags, 28);
GAUGE_FIELD(MOUSERECT, event_id, 32);
GAUGE_FIELD(MOUSERECT, mouse_function, 36);
GAUGE_FIELD(MOUSERECT, api_data, 40);

GAUGE_LAYOUT(GAUGEHDR, 64);
GAUGE_FIELD(GAUGEHDR, gauge_header_version, 0);
GAUGE_FIELD(GAUGEHDR, gauge_name, 4);
GAUGE_FIELD(GAUGEHDR, elements_list, 8);
GAUGE_FIELD(GAUGEHDR, query_routine, 12);
GAUGE_FIELD(GAUGEHDR, install_routine, 16);
GAUGE_FIELD(GAUGEHDR, initialize_routine, 20);
GAUGE_FIELD(GAUGEHDR, update_routine, 24);
GAUGE_FIELD(GAUGEHDR, generate_routine, 28);
GAUGE_FIELD(GAUGEHDR, draw_routine, 32);
GAUGE_FIELD(GAUGEHDR, kill_routine, 36);
GAUGE_FIELD(GAUGEHDR, size_x_mm, 40);
GAUGE_FIELD(GAUGEHDR, mouse_rect, 44);
GAUGE_FIELD(GAUGEHDR, host_data, 48);

GAUGE_LAYOUT(PANELS, 44);
GAUGE_FIELD(PANELS, element_list_query, 0);
GAUGE_FIELD(PANELS, element_list_install, 4);
GAUGE_FIELD(PANELS, element_list_initialize, 8);
GAUGE_FIELD(PANELS, element_list_update, 12);
GAUGE_FIELD(PANELS, element_list_generate, 16);
GAUGE_FIELD(PANELS, element_list_plot, 20);
GAUGE_FIELD(PANELS, element_list_kill, 24);
GAUGE_FIELD(PANELS, mouse_list_install, 28);
GAUGE_FIELD(PANELS, mouse_list_register, 32);
GAUGE_FIELD(PANELS, mouse_list_unregister, 36);
GAUGE_FIELD(PANELS, lookup_var, 40);

GAUGE_LAYOUT(GAUGE_IMPORT_ENTRY, 8);
GAUGE_FIELD(GAUGE_IMPORT_ENTRY, id, 0);
GAUGE_FIELD(GAUGE_IMPORT_ENTRY, ptr, 4);

GAUGE_LAYOUT(GAUGE_LINKAGE_HEAD, 24);
GAUGE_FIELD(GAUGE_LINKAGE_HEAD, module_id, 0);
GAUGE_FIELD(GAUGE_LINKAGE_HEAD, module_init, 4);
GAUGE_FIELD(GAUGE_LINKAGE_HEAD, module_deinit, 8);
GAUGE_FIELD(GAUGE_LINKAGE_HEAD, reserved, 12);

#undef GAUGE_LAYOUT
#undef GAUGE_FIELD
#endif /* 32-bit Windows */

#ifdef __cplusplus
static_assert(offsetof(GAUGESLINKAGE<1>, gauge_header_ptr) == sizeof(GAUGE_LINKAGE_HEAD),
              "the header pointers follow the head directly");
static_assert(sizeof(GAUGESIMPORT<3>) == 3 * sizeof(GAUGE_IMPORT_ENTRY),
              "ImportTable is its entries and nothing else");
#endif

#pragma pack(pop)

#endif /* GAUGE_API_H */
