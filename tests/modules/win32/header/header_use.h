/* What one build of header_use.c saw of the interface header. */

#ifndef HEADER_USE_H
#define HEADER_USE_H

#define HEADER_USE_SIZES 15

struct HeaderUse {
  unsigned sizes[HEADER_USE_SIZES];
  unsigned readout_flags;
  unsigned platform_readout_flags;
  unsigned text_length_offset;
  int end_of_list_cursor;
  unsigned tick_token;
  int platform_highlight_colour_index;
  int windows_header_first; /* whether <windows.h> came before the interface header */
};

#ifdef __cplusplus
extern "C" {
#endif
void header_use_c_windows_first(struct HeaderUse* out);
void header_use_c_windows_after(struct HeaderUse* out);
void header_use_cpp_windows_first(struct HeaderUse* out);
void header_use_cpp_windows_after(struct HeaderUse* out);
#ifdef __cplusplus
}
#endif

#endif
