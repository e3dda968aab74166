// Library entry point of every module: each notification succeeds and does nothing else.
//
// Also the start-up code's relocator of data imported from other libraries, which it calls at
// load. A module imports only functions (it is linked with auto-import off, so that a reference to
// another library's data does not link), so there is nothing to relocate; the runtime's own
// relocator would bring its error reporting along, and with it msvcrt's printf family.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" void _pei386_runtime_relocator(void) {}
