/*
 * Escapes text byte by byte through one shared \xHH helper; quoted() marks every unusual byte,
 * while printable() leaves backslashes alone, so its output cannot be turned back into the input.
 */
#include "escape.h"

#include <cstdio>

namespace gaugehost {

namespace {

void append_hex(std::string& out, unsigned char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
}

}  // namespace

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char byte : text) {
    // Where char is signed, a byte from 0x80 up would be negative and compare below 0x20.
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += byte;
    } else if (c < 0x20 || c >= 0x7F) {
      append_hex(out, c);
    } else {
      out += byte;
    }
  }
  return out + "\"";
}

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c == 0x7F) {
      append_hex(out, c);
    } else {
      out += byte;
    }
  }
  return out;
}

}  // namespace gaugehost
