#include "net.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace gaugehost {

namespace {

// An IPv4 address (in network order) in 127.0.0.0/8.
bool loopback_v4(const unsigned char* bytes) { return bytes[0] == 127; }

// ::1, or an IPv4 loopback address mapped into IPv6 (::ffff:127.x.y.z).
bool loopback_v6(const unsigned char* bytes) {
  static const unsigned char kOne[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(bytes, kOne, 16) == 0 ||
         (std::memcmp(bytes, kMapped, 12) == 0 && loopback_v4(bytes + 12));
}

// An address of the resolver's: its numeric form, and whether it is a loopback one.
struct Address {
  std::string text;
  bool loopback = false;
};

std::vector<Address> resolve(const std::string& name) {
  std::vector<Address> found;
#if defined(_WIN32)
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return found;
#endif
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return found;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    Address address;
    if (a->ai_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
      const auto* bytes = reinterpret_cast<const unsigned char*>(&in->sin_addr);
      address.loopback = loopback_v4(bytes);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (a->ai_family == AF_INET6) {
      auto* in = reinterpret_cast<sockaddr_in6*>(a->ai_addr);
      const auto* bytes = reinterpret_cast<const unsigned char*>(&in->sin6_addr);
      address.loopback = loopback_v6(bytes);
      inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    address.text = text;
    const bool seen = std::any_of(found.begin(), found.end(),
                                  [&](const Address& f) { return f.text == address.text; });
    if (!seen) found.push_back(address);
  }
  freeaddrinfo(list);
  return found;
}

}  // namespace

std::vector<std::string> addresses_of(const std::string& name) {
  std::vector<std::string> texts;
  for (const Address& a : resolve(name)) texts.push_back(a.text);
  return texts;
}

bool is_loopback(const std::string& name) {
  const std::vector<Address> found = resolve(name);
  return !found.empty() &&
         std::all_of(found.begin(), found.end(), [](const Address& a) { return a.loopback; });
}

}  // namespace gaugehost
