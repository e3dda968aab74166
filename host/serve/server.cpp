#include "server.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/base/net.h"
#include "host_thread.h"
#include "http.h"

namespace gaugehost::serve {
namespace {

using httplib::Request;
using httplib::Response;

void reply_json(Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(json_text(body), "application/json");
  res.set_header("Cache-Control", "no-store");
}

WriteBytes writer_of(httplib::DataSink& sink) {
  return [&sink](const char* data, std::size_t n) { return sink.write(data, n); };
}

void reply_error(Response& res, int status, const std::string& message) {
  reply_json(res, status, Json{{"error", message}});
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Each socket the server listens on holds its port alone: without SO_REUSEPORT (which the
// library sets by default) a second server on a busy port would share it and take half of
// its requests.
void exclusive_socket_options(socket_t sock) {
  int yes = 1;
#ifdef _WIN32
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&yes), sizeof yes);
#else
  // A port left in TIME_WAIT by a server that has just stopped may be taken again.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
}

// Why the last bind failed, in words, read before anything else can change it.
std::string bind_failure() {
#ifdef _WIN32
  const int code = WSAGetLastError();
  const bool in_use = code == WSAEADDRINUSE || code == WSAEACCES;
  const bool not_here = code == WSAEADDRNOTAVAIL;
#else
  const int code = errno;
  const bool in_use = code == EADDRINUSE;
  const bool not_here = code == EADDRNOTAVAIL;
#endif
  if (in_use) return "the port is in use (--port 0 takes a free one)";
  if (not_here) return "the address is not one of this machine's";
#ifdef _WIN32
  return "error " + std::to_string(code);
#else
  return std::strerror(code);
#endif
}

// Why the request's length cannot be known for sure, "" if it can: two Content-Length headers that
// differ leave it to whoever reads them to choose, and a proxy before the server may have chosen
// the other.
std::string framing_problem(const Request& req) {
  const std::size_t lengths = req.get_header_value_count("Content-Length");
  for (std::size_t i = 1; i < lengths; ++i) {
    if (req.get_header_value("Content-Length", i) != req.get_header_value("Content-Length", 0)) {
      return "the request has Content-Length headers that differ";
    }
  }
  return "";
}

// Whether a page of another origin made the request: a browser says so in Sec-Fetch-Site, or in
// an Origin other than the server's own. A POST of such a page is refused already (it cannot send
// X-Workbench without asking); a GET is refused too, since GETs do work: a frame of 4096 pixels,
// the flight model's values under a log. The page's own requests, and those of programs that are
// not browsers, carry neither.
bool from_another_page(const Request& req) {
  const std::string site = lowered(req.get_header_value("Sec-Fetch-Site"));
  if (!site.empty() && site != "same-origin" && site != "none") return true;
  const std::string origin = lowered(req.get_header_value("Origin"));
  return !origin.empty() && origin != "http://" + lowered(req.get_header_value("Host"));
}

// The body of a POST as its route allows it: read here, whatever way it is sent (with a length
// or in chunks), and refused once it passes the route's limit.
bool read_body(const Route& route, const Request& req, Response& res,
               const httplib::ContentReader& reader, std::string& body) {
  const std::size_t limit =
      route.body == BodyKind::kUpload ? ServerLimits::kMaxBody : ServerLimits::kMaxCommandBody;
  const std::string what = route.body == BodyKind::kUpload ? "an upload" : "a command's body";
  const std::string too_large = what + " may hold at most " + std::to_string(limit) + " bytes";
  if (req.is_multipart_form_data()) {
    reply_error(res, 415, "send the file itself as the body, not as a form");
    return false;
  }
  if (req.has_header("Content-Length") &&
      whole_number(req.get_header_value("Content-Length"), 0, static_cast<long long>(limit)) ==
          std::nullopt) {
    res.set_header("Connection", "close");
    reply_error(res, 413, too_large);
    return false;
  }
  bool over = false;
  const bool read = reader([&](const char* data, std::size_t size) {
    if (body.size() + size > limit) {
      over = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (over) {
    res.set_header("Connection", "close");
    reply_error(res, 413, too_large);
    return false;
  }
  if (!read) {
    reply_error(res, 400, "malformed body");
    return false;
  }
  return true;
}

// The key a request presents: ?key= of its address, or the server's cookie.
PresentedKey presented_key(const Request& req, const std::string& cookie_name) {
  PresentedKey key;
  if (req.has_param("key")) key.query = req.get_param_value("key");
  key.cookie = cookie_value(req.get_header_value("Cookie"), cookie_name);
  return key;
}

// Beyond loopback, a request without a valid key is answered here, before any route sees it.
bool refused_for_its_key(KeyGate& gate, const Request& req, Response& res) {
  if (!gate.required()) return false;
  const KeyGate::Decision d =
      gate.admit(req.remote_addr, presented_key(req, gate.cookie_name()), KeyGate::Clock::now());
  if (!d.set_cookie.empty()) res.set_header("Set-Cookie", d.set_cookie);
  if (d.status == 200) return false;
  if (d.retry_after > 0) res.set_header("Retry-After", std::to_string(d.retry_after));
  reply_json(res, d.status, Json{{"error", d.error}, {"key", d.key}});
  return true;
}

// A valid key that does not reach the route: the view key asking for what only the control key
// may do. Refused before a body is read.
bool refused_for_the_route(const KeyGate& gate, const Route& route, const Request& req,
                           Response& res) {
  const Grant grant = gate.grant_of(presented_key(req, gate.cookie_name()));
  if (grant_allows(grant, route.key)) return false;
  res.set_header("Connection", "close");
  reply_json(res, 403,
             Json{{"error",
                   "the view key lets a cockpit watch the panel and click its gauges: this needs "
                   "the control key"},
                  {"key", "view"}});
  return true;
}

void answer(ServeContext& context, const Route& route, const Request& req, Response& res,
            const std::string& body) {
  Call call{req, res, context, body};
  try {
    check_fields(call, route);
    route.handler(call);
  } catch (const Refusal& r) {
    reply_error(res, static_cast<int>(r.status), r.what());
  }
}

}  // namespace

// ---- The request and the answer, for the handlers ----

bool has_param(const Call& call, const char* name) { return call.request.has_param(name); }

std::string param(const Call& call, const char* name) { return call.request.get_param_value(name); }

std::string path_group(const Call& call, int n) {
  const auto& matches = call.request.matches;
  return n >= 0 && static_cast<std::size_t>(n) < matches.size() ? std::string(matches[n])
                                                                : std::string();
}

std::string request_path(const Call& call) { return call.request.path; }

int answer_status(const Call& call) { return call.response.status; }

void set_header(Call& call, const char* name, const std::string& value) {
  call.response.set_header(name, value);
}

void set_content(Call& call, const std::string& content, const char* type) {
  call.response.set_content(content, type);
}

void set_content(Call& call, const void* data, std::size_t size, const char* type) {
  call.response.set_content(static_cast<const char*>(data), size, type);
}

void set_sized_stream(Call& call, std::size_t size, const char* type, SizedProvider provide) {
  call.response.set_content_provider(
      size, type,
      [provide = std::move(provide)](std::size_t offset, std::size_t length,
                                     httplib::DataSink& sink) {
        return provide(offset, length, writer_of(sink));
      });
}

void set_chunked_stream(Call& call, const char* type, ChunkProvider provide,
                        std::function<void()> done) {
  call.response.set_chunked_content_provider(
      type,
      [provide = std::move(provide)](std::size_t, httplib::DataSink& sink) {
        return provide(writer_of(sink));
      },
      [done = std::move(done)](bool) { done(); });
}

void reply(Call& call, int status, const Json& body) { reply_json(call.response, status, body); }

HostCheck host_check(const std::string& listen, int port) {
  HostCheck check;
  check.port = port;
  if (!is_loopback(listen)) return check;
  check.loopback = true;
  // The name as given, the addresses it stands for, and localhost, which a browser may be
  // pointed at for any of them; an IPv6 address is written in brackets.
  const auto bracketed = [](const std::string& name) {
    return name.find(':') != std::string::npos ? "[" + name + "]" : name;
  };
  check.names = {"localhost", bracketed(lowered(listen))};
  for (const std::string& address : addresses_of(listen)) {
    check.names.push_back(bracketed(address));
  }
  return check;
}

bool host_allowed(const HostCheck& check, const std::string& host_header) {
  if (!check.loopback) return true;
  const std::string with_port = ":" + std::to_string(check.port);
  const std::string host = lowered(host_header);
  return std::any_of(check.names.begin(), check.names.end(), [&](const std::string& name) {
    // A browser leaves the port out where it is the default one.
    return host == name + with_port || (check.port == 80 && host == name);
  });
}

bool host_allowed(const std::string& listen, int port, const std::string& host_header) {
  return host_allowed(host_check(listen, port), host_header);
}

WebServer::WebServer(HostThread& engine)
    : context_{engine, {}, {}, {}, {}, {}, {}, std::make_shared<HeldPanel>()},
      http_(std::make_unique<httplib::Server>()) {
  http_->new_task_queue = [] { return new httplib::ThreadPool(ServerLimits::kThreads); };
  http_->set_payload_max_length(ServerLimits::kMaxBody);
  http_->set_read_timeout(5, 0);
  http_->set_write_timeout(5, 0);
  http_->set_keep_alive_timeout(2);
  // Connections take turns: a client that keeps one busy gives it up after a hundred requests.
  http_->set_keep_alive_max_count(100);
  http_->set_tcp_nodelay(true);
  http_->set_socket_options(exclusive_socket_options);
  // On Windows the accept loop waits in select() and by default wakes every 10 ms, which keeps a
  // paused host and the Wine server busy for nothing. A connection ends the wait at once and
  // stop() closes the socket it waits on, so a long wait slows neither.
#ifdef _WIN32
  http_->set_idle_interval(0, 500000);
#endif
  routes();
}

WebServer::~WebServer() = default;

int WebServer::bind(const std::string& address, int port, std::string& error) {
  address_ = address;
  if (port == 0) {
    port_ = http_->bind_to_any_port(address);
  } else {
    port_ = http_->bind_to_port(address, port) ? port : -1;
  }
  if (port_ <= 0) error = bind_failure();
  if (port_ > 0) host_check_ = host_check(address_, port_);
  return port_;
}

void WebServer::require_keys(const AccessKeys& keys) { gate_.require(keys, port_); }

void WebServer::hold_panel(HeldPanel panel) {
  std::lock_guard<std::mutex> lock(context_.panel_mutex);
  context_.panel = std::make_shared<const HeldPanel>(std::move(panel));
}

bool WebServer::run() { return http_->listen_after_bind(); }

bool WebServer::running() const { return http_->is_running(); }

void WebServer::stop() { http_->stop(); }

void WebServer::routes() {
  httplib::Server& http = *http_;

  // Every error, the library's own (400, 413, 414, 404 for no route) as well as ours, in JSON.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
    if (res.get_header_value("Content-Type") == "application/json") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    const std::string message = res.status == 404   ? "no such resource"
                                : res.status == 413 ? "the body is too large"
                                : res.status == 414 ? "the request target is too long"
                                : res.status == 400 ? "malformed request"
                                                    : httplib::detail::status_message(res.status);
    reply_error(res, res.status, message);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
    std::string what = "unexpected failure";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what += std::string(": ") + e.what();
    } catch (...) {
    }
    reply_error(res, 500, what);
  });
  http.set_pre_routing_handler([this](const Request& req, Response& res) {
    if (req.headers.size() > ServerLimits::kMaxHeaders + 4) {  // the library adds four itself
      reply_error(res, 431, "too many header fields");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A page elsewhere that a browser was sent to could name this address (DNS rebinding):
    // on a loopback address, only its own names are served.
    if (!host_allowed(host_check_, req.get_header_value("Host"))) {
      reply_error(res, 403, "this server answers requests for its loopback address only");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (refused_for_its_key(gate_, req, res)) return httplib::Server::HandlerResponse::Handled;
    // No route takes another method, and a body is read only by a route that bounds it.
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
      res.set_header("Connection", "close");
      reply_error(res, 405, "only GET and POST are served");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST" && !req.has_header("X-Workbench")) {
      res.set_header("Connection", "close");
      reply_error(res, 403, "requests that change anything carry the header X-Workbench");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (const std::string why = framing_problem(req); !why.empty()) {
      res.set_header("Connection", "close");
      reply_error(res, 400, why);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path.rfind("/api/", 0) == 0 && from_another_page(req)) {
      reply_error(res, 403,
                  "the API answers the workbench's own page, not a page of another origin");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  ServeContext& context = context_;
  const KeyGate& gate = gate_;
  for (const Route& route : route_table()) {
    if (std::strcmp(route.method, "GET") == 0) {
      http.Get(route.pattern, [&context, &gate, &route](const Request& req, Response& res) {
        if (refused_for_the_route(gate, route, req, res)) return;
        answer(context, route, req, res, std::string());
      });
    } else {
      http.Post(route.pattern, [&context, &gate, &route](const Request& req, Response& res,
                                                         const httplib::ContentReader& reader) {
        if (refused_for_the_route(gate, route, req, res)) return;
        std::string body;
        if (read_body(route, req, res, reader, body)) answer(context, route, req, res, body);
      });
    }
  }
  // A POST to no route is answered before its body is read.
  http.Post(".*", [](const Request&, Response& res, const httplib::ContentReader&) {
    res.set_header("Connection", "close");
    reply_error(res, 404, "no such resource");
  });
}

}  // namespace gaugehost::serve
