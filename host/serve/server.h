// The HTTP side of gaugehost serve: the page, its assets, and the workbench's API over the
// engine, on cpp-httplib, as the route table (routes.h) lists it. Handler threads never call
// into the host themselves: they hand jobs to the engine's host thread, or read the snapshots
// it publishes.
//
// Limits (ServerLimits): request bodies of at most kMaxBody bytes however they are sent
// (commands far less), at most kMaxStreams event streams at once, a bounded pool of handler
// threads; every error is answered with a JSON body {"error": "..."}. Requests that change
// anything (POST) must carry the header X-Workbench, which a page of another origin cannot send
// without asking first, and the Host header must name the address served. Beyond loopback every
// request carries a key (access.h), and each route says which one it needs.

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "access.h"
#include "routes.h"

namespace httplib {
class Server;
}

namespace gaugehost::serve {

class HostThread;

// The Host headers that name a server listening on a loopback address, with its port: its own
// name as given, the addresses that name stands for, and localhost. Pages on other names (DNS
// rebinding) are refused. Any Host passes for an address that is not loopback, whose names other
// machines know it by are not known here. Made once, when the server binds: finding the
// addresses may ask the resolver.
struct HostCheck {
  bool loopback = false;
  int port = 0;
  std::vector<std::string> names;
};
HostCheck host_check(const std::string& listen, int port);
bool host_allowed(const HostCheck& check, const std::string& host_header);
// Both at once.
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
  // From now on every request needs one of these keys (a server beyond loopback); after bind(),
  // whose port names the cookie.
  void require_keys(const AccessKeys& keys);
  // The panel configuration the cockpit shows from the start (--panel).
  void hold_panel(HeldPanel panel);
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
  HostCheck host_check_;
  KeyGate gate_;
};

}  // namespace gaugehost::serve
