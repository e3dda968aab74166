// The HTTP side of gaugehost serve: the page, its assets, and the workbench's API over the
// engine, on cpp-httplib. Handler threads never call into the host themselves: they hand jobs
// to the engine's host thread, or read the snapshots it publishes.
//
// Limits: request bodies of at most kMaxBody bytes (commands far less), at most kMaxStreams
// event streams at once, a bounded pool of handler threads; every error is answered with a
// JSON body {"error": "..."}. Requests that change anything (POST) must carry the header
// X-Workbench, which a page of another origin cannot send without asking first, and the Host
// header must name the address served.

#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace gaugehost::serve {

class HostThread;
using Engine = HostThread;

struct ServerLimits {
  static constexpr std::size_t kMaxBody = 8 << 20;  // uploads: flight tracks, configurations
  static constexpr std::size_t kMaxCommandBody = 64 << 10;  // JSON commands
  static constexpr int kMaxStreams = 24;
  static constexpr int kThreads = 96;
  static constexpr int kMaxScale = 8;
  static constexpr std::size_t kMaxHeaders = 64;
};

class WebServer {
 public:
  explicit WebServer(Engine& engine);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds to address:port (port 0: a free one); returns the port, or -1.
  int bind(const std::string& address, int port);
  // Serves until stop().
  bool run();
  void stop();

 private:
  void routes();
  Engine& engine_;
  std::unique_ptr<httplib::Server> http_;
  std::string address_;
  int port_ = 0;
  std::atomic<int> streams_{0};
};

}  // namespace gaugehost::serve
