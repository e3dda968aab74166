// What the two platforms' sockets share: reading the endpoint a user types.

#include "live_socket.h"

#include <cctype>
#include <cstdlib>

namespace gaugehost {

namespace {

// A whole number from first to last with no sign, within limit; -1 otherwise.
long whole(const std::string& text, std::size_t first, std::size_t last, long limit) {
  // Five digits are enough for 65535 and keep the sum at 99999 or less, so it cannot overflow a
  // long. An empty range is refused too.
  if (first >= last || last - first > 5) return -1;
  long value = 0;
  for (std::size_t i = first; i < last; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value <= limit ? value : -1;
}

// Four parts of 0 to 255 in plain decimals. A part with a leading zero is refused: some systems
// read 010 as 8, others as 10, and none of them as the address the user meant to be sure of.
bool dotted_ipv4(const std::string& text) {
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.', start) : text.size();
    if (dot == std::string::npos || whole(text, start, dot, 255) < 0 || dot - start > 3 ||
        (dot - start > 1 && text[start] == '0')) {
      return false;
    }
    start = dot + 1;
  }
  return true;
}

bool is_localhost(const std::string& text) {
  static const char kName[] = "localhost";
  if (text.size() != sizeof kName - 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kName[i]) return false;
  }
  return true;
}

}  // namespace

bool parse_endpoint(const std::string& text, Endpoint& out, std::string& error) {
  const std::size_t colon = text.rfind(':');
  Endpoint endpoint;
  if (colon != std::string::npos) {
    const std::string address = text.substr(0, colon);
    if (is_localhost(address)) {
      endpoint.address = "127.0.0.1";
    } else if (dotted_ipv4(address)) {
      endpoint.address = address;
    } else {
      // An IPv6 address has colons of its own: it is quoted whole, not cut at its last colon.
      const bool ipv6 = address.find(':') != std::string::npos;
      error = "expected an IPv4 address such as 127.0.0.1 or 0.0.0.0 before the port, not \"" +
              (ipv6 ? text : address) + "\"" + (ipv6 ? " (the live link listens on IPv4)" : "");
      return false;
    }
  }
  const std::size_t first = colon == std::string::npos ? 0 : colon + 1;
  const long port = whole(text, first, text.size(), 65535);
  if (port < 0) {
    error = "expected a port from 0 to 65535, as [ADDR:]PORT";
    return false;
  }
  endpoint.port = static_cast<int>(port);
  out = endpoint;
  return true;
}

}  // namespace gaugehost
