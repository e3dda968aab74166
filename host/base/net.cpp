/*
 * Turns names and the machine's interfaces into numeric address text and answers questions about
 * them. The name queries go through resolve(), which asks the system's resolver and marks loopback
 * results, so they judge addresses and not spelling. The listing of the machine's own addresses
 * takes raw socket addresses from a per-platform interface_addresses() and filters them through
 * reachable_text(). Failures surface as empty lists, which the yes-or-no queries turn into false.
 */
#include "net.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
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
  // The mapped form has its IPv4 address in the last four bytes, so byte 12 is the one that must
  // be 127.
  return std::memcmp(bytes, kOne, 16) == 0 ||
         (std::memcmp(bytes, kMapped, 12) == 0 && loopback_v4(bytes + 12));
}

// An address of the resolver's: its numeric form, and whether it is a loopback one.
struct Address {
  std::string text;
  bool loopback = false;
};

// An interface's address as text, if others may reach the machine by it: not a loopback one,
// not an IPv6 link-local one (fe80::/10), which needs the interface named beside it.
std::optional<std::string> reachable_text(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a == nullptr) return std::nullopt;
  if (a->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    if (loopback_v4(reinterpret_cast<const unsigned char*>(&in->sin_addr))) return std::nullopt;
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    return std::string(text);
  }
  if (a->sa_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(a);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&in->sin6_addr);
    // The mask keeps the top two bits of the second byte, as a /10 prefix needs: fe9a gives 0x9A &
    // 0xC0 = 0x80 and is link-local, fec0 gives 0xC0 and is not.
    if (loopback_v6(bytes) || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80)) return std::nullopt;
    inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    return std::string(text);
  }
  return std::nullopt;
}

// Every interface address of the machine, as the system lists them.
std::vector<const sockaddr*> interface_addresses(std::vector<char>& storage);

std::vector<Address> resolve(const std::string& name) {
  std::vector<Address> found;
#if defined(_WIN32)
  // Winsock must be started before getaddrinfo. The static runs this once and keeps the outcome,
  // so after a failed start every later call returns an empty list too.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return found;
#endif
  addrinfo hints{};
  // Both families are asked for, so a name with an IPv4 and an IPv6 address is judged on both.
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps the resolver from listing the same address once per type.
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
    // Comparing the numeric text is enough, since inet_ntop writes equal addresses of a family
    // alike. The resolver's order is kept.
    const bool seen = std::any_of(found.begin(), found.end(),
                                  [&](const Address& f) { return f.text == address.text; });
    if (!seen) found.push_back(address);
  }
  freeaddrinfo(list);
  return found;
}

#if defined(_WIN32)
// The pointers returned lead into `storage`, so the caller must keep it alive and unresized while
// using them.
std::vector<const sockaddr*> interface_addresses(std::vector<char>& storage) {
  std::vector<const sockaddr*> found;
  ULONG size = 16 << 10;
  for (int attempt = 0; attempt < 3; ++attempt) {
    storage.resize(size);
    auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data());
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    const ULONG result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, list, &size);
    // The call has put the size it needs into `size`, and the next attempt resizes to that. The
    // need can grow again in between, hence a loop; after three overflows the result is empty.
    if (result == ERROR_BUFFER_OVERFLOW) continue;
    if (result != NO_ERROR) return found;
    for (const IP_ADAPTER_ADDRESSES* a = list; a != nullptr; a = a->Next) {
      if (a->OperStatus != IfOperStatusUp) continue;
      for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
        found.push_back(u->Address.lpSockaddr);
      }
    }
    return found;
  }
  return found;
}
#else
// As in the Windows variant, the pointers returned are valid only while `storage` is alive and
// unresized.
std::vector<const sockaddr*> interface_addresses(std::vector<char>& storage) {
  std::vector<const sockaddr*> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  // Copied out, so that the list can be freed here.
  std::vector<std::size_t> offsets;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr) continue;
    const std::size_t n =
        a->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // Past this check the family is one of the two that `n` was worked out for; entries such as
    // link-layer ones are dropped.
    if (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6) continue;
    // An offset, not a pointer: a later insert may move the buffer. With sizes of 16 and 28 bytes,
    // an IPv4 entry followed by an IPv6 one gives offsets 0 and 16.
    offsets.push_back(storage.size());
    storage.insert(storage.end(), reinterpret_cast<const char*>(a->ifa_addr),
                   reinterpret_cast<const char*>(a->ifa_addr) + n);
  }
  freeifaddrs(list);
  for (const std::size_t o : offsets)
    found.push_back(reinterpret_cast<const sockaddr*>(storage.data() + o));
  return found;
}
#endif

}  // namespace

std::vector<std::string> addresses_of(const std::string& name) {
  std::vector<std::string> texts;
  for (const Address& a : resolve(name)) texts.push_back(a.text);
  return texts;
}

bool is_any_address(const std::string& name) {
  const std::vector<std::string> found = addresses_of(name);
  // all_of is true of an empty range, so without the emptiness check an unresolvable name would
  // count as the any-address.
  return !found.empty() && std::all_of(found.begin(), found.end(), [](const std::string& a) {
    return a == "0.0.0.0" || a == "::";
  });
}

std::vector<std::string> machine_addresses() {
  // Declared outside the loop because the socket addresses visited there point into it.
  std::vector<char> storage;
  std::vector<std::string> v4;
  std::vector<std::string> v6;
  for (const sockaddr* a : interface_addresses(storage)) {
    const std::optional<std::string> text = reachable_text(a);
    if (!text) continue;
    // reachable_text() gives text only for a non-null IPv4 or IPv6 address, so `a` can be read
    // here and whatever is not IPv4 is IPv6.
    auto& list = a->sa_family == AF_INET ? v4 : v6;
    if (std::find(list.begin(), list.end(), *text) == list.end()) list.push_back(*text);
  }
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

bool is_loopback(const std::string& name) {
  const std::vector<Address> found = resolve(name);
  return !found.empty() &&
         std::all_of(found.begin(), found.end(), [](const Address& a) { return a.loopback; });
}

}  // namespace gaugehost
