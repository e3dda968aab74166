// Stand-in for USER32's wsprintfA in the native build. wsprintfA writes at most 1024 characters
// and a terminator, so this does the same; all else is the C formatter's behaviour for %d and %s.

#include <cstdarg>
#include <cstdio>

#include "wsprintf.h"

extern "C" int wsprintfA(char* buffer, const char* format, ...) {
  constexpr int kWsprintfLimit = 1025;
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, kWsprintfLimit, format, args);
  va_end(args);
  return length < kWsprintfLimit ? length : kWsprintfLimit - 1;
}
