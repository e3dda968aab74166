// The Windows formatter that writes integer texts into the host's text buffers.
//
// In the Windows build this is USER32's wsprintfA; the native build links a stand-in with the
// same behaviour for the conversions the modules use (%d with width and flags, and %s). Like the
// original it has no idea of the buffer's size: callers make sure the text fits first.

#pragma once

#if defined(_WIN32)
extern "C" __declspec(dllimport) int __cdecl wsprintfA(char* buffer, const char* format, ...);
#else
extern "C" int wsprintfA(char* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
#endif
