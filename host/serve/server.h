// The HTTP side of gaugehost serve: the page, its assets, and the workbench's API over the
// engine, on cpp-httplib, as the route table (routes.h) lists it. Handler threads never call
// into the host themselves: they hand jobs to the engine's host thread, or read the snapshots
// it publishes.
//
// Limits (ServerLimits): request bodies of at most kMaxBody bytes however they are sent
// (commands far less), at most kMaxStreams event streams at once, a bounded pool of handler
// threads; every error is answered with a JSON body {"error": "..."}. Requests that change
// anything (POST) must carry the header X-Workbench, which a page of another origin cannot send
// without asking first, and the Host header must name the address served.

#pragma once

#include <memory>
#include <string>

#include "routes.h"

namespace httplib {
class Server;
}

namespace gaugehost::serve {

class HostThread;

// Whether an address is one of this machine's loopback ones ("localhost" included).
bool is_loopback(const std::string& address);

// Whether a request's Host header names the server listening on address:port, where that is a
// loopback address: exactly its own name or address, or localhost, with the port. Pages on
// other names (DNS rebinding) are refused. Any Host passes for an address that is not loopback.
bool host_allowed(const std::string& listen, int port, const std::string& host_header);

class WebServer {
 public:
  explicit WebServer(HostThread& engine);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds to address:port (port 0: a free one), refusing a port another server holds. Returns
  // the port, or -1 with why in error.
  int bind(const std::string& address, int port, std::string& error);
  // Serves until stop().
  bool run();
  bool running() const;  // run() listens
  void stop();

 private:
  void routes();
  ServeContext context_;
  std::unique_ptr<httplib::Server> http_;
  std::string address_;
  int port_ = 0;
};

}  // namespace gaugehost::serve
