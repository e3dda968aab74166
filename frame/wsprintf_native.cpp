// Stand-in for USER32's wsprintfA in the native build. wsprintfA writes at most 1024 characters
// and a terminator, so this does the same; all else is the C formatter's behaviour for %d and %s.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "wsprintf.h"

extern "C" int wsprintfA(char* buffer, const char* format, ...) {
  constexpr int kWsprintfLimit = 1025;
  va_list args;
  va_start(args, format);
  // The copy of a finished text, the most frequent call, without the formatter.
  if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
    const char* text = va_arg(args, const char*);
    va_end(args);
    const std::size_t length = strnlen(text, kWsprintfLimit - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
  }
  const int length = std::vsnprintf(buffer, kWsprintfLimit, format, args);
  va_end(args);
  return length < kWsprintfLimit ? length : kWsprintfLimit - 1;
}
