// A UDP socket that waits for nothing: the live link reads whatever datagrams have arrived at
// each host update and goes on. One small class per platform (BSD sockets, Winsock).

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gaugehost {

// An IPv4 address and port to listen on; address 127.0.0.1 unless told otherwise.
struct Endpoint {
  std::string address = "127.0.0.1";
  int port = 0;  // 0: any free port (the socket then tells which)
};

// Reads "[ADDR:]PORT": ADDR a dotted IPv4 address (no part with a leading zero) or "localhost"
// in any case, PORT 0 to 65535. False with a reason that says what was expected.
bool parse_endpoint(const std::string& text, Endpoint& out, std::string& error);

struct Datagram {
  std::size_t size = 0;      // bytes in the buffer
  bool truncated = false;    // the datagram was longer than the buffer
  std::uint64_t sender = 0;  // its sender's address and port, as one number
};

class DatagramSocket {
 public:
  DatagramSocket() = default;
  ~DatagramSocket();
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  // Binds to the endpoint; false with the system's reason.
  bool open(const Endpoint& endpoint, std::string& error);
  bool is_open() const;
  // The port bound (the one chosen when the endpoint's was 0).
  int port() const { return port_; }
  // The next datagram that has arrived, without waiting; false when none has.
  bool receive(char* buffer, std::size_t capacity, Datagram& out);
  // Waits up to `seconds` for a datagram to arrive (returning at once if one is waiting); true
  // if one is there to receive.
  bool wait(double seconds);
  // Sends one datagram to the endpoint (from this socket's address); false with the reason.
  bool send(const Endpoint& to, const char* data, std::size_t size, std::string& error);
  void close();

 private:
  std::intptr_t handle_ = -1;
  int port_ = 0;
};

}  // namespace gaugehost
