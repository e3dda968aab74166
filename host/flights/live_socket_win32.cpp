// The live link's socket on Winsock: non-blocking, bound to one IPv4 address.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cmath>

#include "live_socket.h"

namespace gaugehost {

namespace {

// Implements the datagram socket on Winsock, with handle_ holding the SOCKET value, or -1 while
// closed. Opening starts Winsock before anything else, so an open handle implies that the library
// is running, and the other calls test the handle before they touch it. Failures are turned into
// readable text from the thread's last error, which has to be read before another call replaces
// it.
std::string winsock_error() {
  const int code = WSAGetLastError();
  char text[256] = {};
  // No arguments are passed, so inserts such as %1 must be left alone. If the lookup fails, text
  // stays all zeros and the code number is given instead.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string reason = text;
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", ready to stand inside a longer message.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "Winsock error " + std::to_string(code) : reason;
}

bool start_winsock(std::string& error) {
  // The static runs WSAStartup once per process and keeps its result, so a failed start is
  // reported again by each later open. WSAStartup returns its error code directly, which is why
  // winsock_error is not used here.
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) error = "cannot start Winsock (error " + std::to_string(started) + ")";
  return started == 0;
}

}  // namespace

DatagramSocket::~DatagramSocket() { close(); }

// SOCKET is unsigned and INVALID_SOCKET has all bits set, which is -1 in handle_; so the test is
// against -1 and not for a negative value.
bool DatagramSocket::is_open() const { return handle_ != -1; }

void DatagramSocket::close() {
  if (handle_ != -1) closesocket(static_cast<SOCKET>(handle_));
  handle_ = -1;
}

bool DatagramSocket::open(const Endpoint& endpoint, std::string& error) {
  close();
  if (!start_winsock(error)) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(endpoint.port));
  if (inet_pton(AF_INET, endpoint.address.c_str(), &address.sin_addr) != 1) {
    error = "not an IPv4 address: " + endpoint.address;
    return false;
  }
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    error = "cannot make a UDP socket: " + winsock_error();
    return false;
  }
  // Only this socket may have the port, whoever else asks for it.
  BOOL exclusive = TRUE;
  // Takes effect only if set before bind.
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  const int room = 1 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
  u_long non_blocking = 1;
  // Either failure leaves a socket that handle_ does not yet own, so it is closed here, after
  // winsock_error has read the reason.
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    error = "cannot listen on " + endpoint.address + ":" + std::to_string(endpoint.port) + ": " +
            winsock_error();
    closesocket(s);
    return false;
  }
  int length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  handle_ = static_cast<std::intptr_t>(s);
  return true;
}

bool DatagramSocket::receive(char* buffer, std::size_t capacity, Datagram& out) {
  if (handle_ == -1) return false;
  sockaddr_in from{};
  int length = sizeof from;
  const int got = recvfrom(static_cast<SOCKET>(handle_), buffer, static_cast<int>(capacity), 0,
                           reinterpret_cast<sockaddr*>(&from), &length);
  // Winsock fills the buffer and then reports a datagram that is too long as an error. It is still
  // a datagram received, so it is kept apart from the other failures; its full length is not
  // known, and size becomes the capacity.
  const bool too_long = got < 0 && WSAGetLastError() == WSAEMSGSIZE;
  if (got < 0 && !too_long) return false;
  out.truncated = too_long;
  out.size = too_long ? capacity : static_cast<std::size_t>(got);
  out.sender =
      (static_cast<std::uint64_t>(ntohl(from.sin_addr.s_addr)) << 16) | ntohs(from.sin_port);
  return true;
}

bool DatagramSocket::wait(double seconds) {
  if (handle_ == -1) return false;
  // select overwrites the set, so it is built anew for each wait.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(handle_), &readable);
  const double wait = std::max(0.0, std::min(seconds, 3600.0));
  // Whole microseconds, rounded up, so that a wait never ends before its time.
  const auto us = static_cast<long long>(std::ceil(wait * 1e6));
  // 1.25 s is 1250000 us, split into 1 s and 250000 us. The full 3600 s is 3.6e9 us, too many for
  // Windows' 32-bit long, so the split is done in long long before the casts.
  timeval timeout{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
  // Winsock ignores the first argument. A timeout gives 0 and an error -1, and both return false.
  return select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

bool DatagramSocket::send(const Endpoint& to, const char* data, std::size_t size,
                          std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(to.port));
  // The handle is tested first, so inet_pton runs only once an open has started Winsock.
  if (handle_ == -1 || inet_pton(AF_INET, to.address.c_str(), &address.sin_addr) != 1) {
    error = "cannot send to " + to.address;
    return false;
  }
  if (sendto(static_cast<SOCKET>(handle_), data, static_cast<int>(size), 0,
             reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    error = "cannot send to " + to.address + ":" + std::to_string(to.port) + ": " + winsock_error();
    return false;
  }
  return true;
}

}  // namespace gaugehost
