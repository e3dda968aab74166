// The live link's socket on BSD sockets: non-blocking, bound to one IPv4 address.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "live_socket.h"

namespace gaugehost {

// Implements the datagram socket on POSIX calls, with handle_ holding the file descriptor, or -1
// while closed. Opening publishes the descriptor only once the bind has succeeded, and the other
// calls refuse to work without it. Receiving never blocks; waiting is a separate step that polls
// the same descriptor.
DatagramSocket::~DatagramSocket() { close(); }

bool DatagramSocket::is_open() const { return handle_ >= 0; }

void DatagramSocket::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

bool DatagramSocket::open(const Endpoint& endpoint, std::string& error) {
  // Reopening drops the earlier socket first, so a failed open leaves this one closed.
  close();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
  if (inet_pton(AF_INET, endpoint.address.c_str(), &address.sin_addr) != 1) {
    error = "not an IPv4 address: " + endpoint.address;
    return false;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a UDP socket: ") + std::strerror(errno);
    return false;
  }
  // Room for a few seconds of samples, so that a burst is read rather than lost by the system.
  const int room = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The message is built before ::close, which could change errno.
    error = "cannot listen on " + endpoint.address + ":" + std::to_string(endpoint.port) + ": " +
            std::strerror(errno);
    ::close(fd);
    return false;
  }
  socklen_t length = sizeof address;
  // Reads back the bound address: with port 0 the system has picked one, and only this call tells
  // which.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  handle_ = fd;
  return true;
}

bool DatagramSocket::receive(char* buffer, std::size_t capacity, Datagram& out) {
  if (handle_ < 0) return false;
  sockaddr_in from{};
  socklen_t length = sizeof from;
  // MSG_TRUNC: the datagram's whole length, even where it did not fit.
  const ssize_t got = recvfrom(static_cast<int>(handle_), buffer, capacity, MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &length);
  // Nothing waiting and a real failure both end here. An empty datagram gives 0 and counts as
  // received.
  if (got < 0) return false;
  // With room for 100 bytes, a datagram of 130 gives got = 130: truncated is set and size is held
  // to the 100 really in the buffer.
  out.truncated = static_cast<std::size_t>(got) > capacity;
  out.size = out.truncated ? capacity : static_cast<std::size_t>(got);
  out.sender =
      (static_cast<std::uint64_t>(ntohl(from.sin_addr.s_addr)) << 16) | ntohs(from.sin_port);
  return true;
}

bool DatagramSocket::wait(double seconds) {
  if (handle_ < 0) return false;
  pollfd waiting{static_cast<int>(handle_), POLLIN, 0};
  // Whole milliseconds, rounded up, so that a wait never ends before its time.
  const double ms = std::ceil(std::max(0.0, std::min(seconds, 3600.0)) * 1000);
  // The cap of 3600 s keeps the count within an int, and 0.0123 s becomes 13 ms. A timeout, a
  // signal or an error gives false, so false does not prove that the time has passed.
  return ::poll(&waiting, 1, static_cast<int>(ms)) > 0 && (waiting.revents & POLLIN) != 0;
}

bool DatagramSocket::send(const Endpoint& to, const char* data, std::size_t size,
                          std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(to.port));
  if (handle_ < 0 || inet_pton(AF_INET, to.address.c_str(), &address.sin_addr) != 1) {
    error = "cannot send to " + to.address;
    return false;
  }
  // The socket is non-blocking, so a full send buffer is reported as a failure instead of being
  // waited out.
  if (sendto(static_cast<int>(handle_), data, size, 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address) < 0) {
    error = "cannot send to " + to.address + ":" + std::to_string(to.port) + ": " +
            std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace gaugehost
