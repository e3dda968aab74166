// The same use of the interface header, compiled as C++.
#include "header_use.c"
