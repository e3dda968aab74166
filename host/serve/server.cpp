#include "server.h"

// The HTTP library: a deeper listen backlog than its default of 5, so that a burst of clients
// is queued rather than refused; poll() rather than select() where file descriptors may pass
// FD_SETSIZE.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#ifndef _WIN32
#define CPPHTTPLIB_USE_POLL
#endif
#include <httplib.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>

#include "assets.h"
#include "engine.h"
#include "host/files.h"
#include "json.h"
#include "panel_config.h"
#include "views.h"

namespace gaugehost::serve {
namespace {

using httplib::Request;
using httplib::Response;
using std::chrono::milliseconds;

constexpr milliseconds kJobTimeout(10000);
constexpr milliseconds kStreamWait(10000);
constexpr std::size_t kLogRowsPerAnswer = 5000;
constexpr std::size_t kMaxLogBytes = 256u << 20;

void reply(Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(json_text(body), "application/json");
  res.set_header("Cache-Control", "no-store");
}

void reply_error(Response& res, int status, const std::string& message) {
  reply(res, status, Json{{"error", message}});
}

std::optional<long long> integer(const std::string& text, long long min, long long max) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || text.empty() || v < min || v > max) {
    return std::nullopt;
  }
  return v;
}

std::optional<long long> integer(const Json& j, long long min, long long max) {
  if (!j.is_number_integer() &&
      !(j.is_number_float() && std::trunc(j.get<double>()) == j.get<double>())) {
    return std::nullopt;
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    if (d < static_cast<double>(min) || d > static_cast<double>(max)) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (j.is_number_unsigned()) {
    const auto u = j.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(max)) return std::nullopt;
    return static_cast<long long>(u);
  }
  const long long v = j.get<long long>();
  if (v < min || v > max) return std::nullopt;
  return v;
}

// The JSON object of a command's body, or an answer saying what is wrong with it.
std::optional<Json> command_body(const Request& req, Response& res) {
  if (req.body.size() > ServerLimits::kMaxCommandBody) {
    reply_error(res, 413,
                "a command's body may hold at most " +
                    std::to_string(ServerLimits::kMaxCommandBody) + " bytes");
    return std::nullopt;
  }
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    reply_error(res, 400, "expected a JSON object as the body");
    return std::nullopt;
  }
  return body;
}

std::optional<std::string> text_field(const Json& body, const char* name, Response& res) {
  const auto found = body.find(name);
  if (found == body.end() || !found->is_string() || found->get_ref<const std::string&>().empty() ||
      found->get_ref<const std::string&>().size() > 256) {
    reply_error(res, 400, std::string("expected \"") + name + "\": a text");
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::optional<long long> integer_field(const Json& body, const char* name, long long min,
                                       long long max, Response& res) {
  const auto found = body.find(name);
  std::optional<long long> v;
  if (found != body.end()) v = integer(*found, min, max);
  if (!v) {
    reply_error(res, 400,
                std::string("expected \"") + name + "\": a whole number from " +
                    std::to_string(min) + " to " + std::to_string(max));
  }
  return v;
}

// The outcome of a job, filled on the host thread, read by the handler once the job has run.
struct Outcome {
  int status = 200;
  Json body = Json::object();
  void fail(int s, const std::string& message) {
    status = s;
    body = {{"error", message}};
  }
};

template <class Work>
void answer_from_host(Engine& engine, Response& res, Work work) {
  auto outcome = std::make_shared<Outcome>();
  const bool ran =
      engine.call([outcome, work = std::move(work)](Session& session) { work(session, *outcome); },
                  kJobTimeout);
  if (!ran) {
    reply_error(res, 503, engine.stopped() ? "the server is stopping" : "the host is busy");
    return;
  }
  reply(res, outcome->status, outcome->body);
}

bool loopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost";
}

// The name in a Host header, without its port: "127.0.0.1", "[::1]".
std::string host_name(const std::string& header) {
  if (!header.empty() && header[0] == '[') {
    const std::size_t end = header.find(']');
    return end == std::string::npos ? header : header.substr(0, end + 1);
  }
  return header.substr(0, header.find(':'));
}

}  // namespace

WebServer::WebServer(Engine& engine) : engine_(engine), http_(std::make_unique<httplib::Server>()) {
  http_->new_task_queue = [] { return new httplib::ThreadPool(ServerLimits::kThreads); };
  http_->set_payload_max_length(ServerLimits::kMaxBody);
  http_->set_read_timeout(5, 0);
  http_->set_write_timeout(5, 0);
  http_->set_keep_alive_timeout(2);
  // Connections take turns: a client that keeps one busy gives it up after a hundred requests.
  http_->set_keep_alive_max_count(100);
  http_->set_tcp_nodelay(true);
  routes();
}

WebServer::~WebServer() = default;

int WebServer::bind(const std::string& address, int port) {
  address_ = address;
  if (port == 0) {
    port_ = http_->bind_to_any_port(address);
  } else {
    port_ = http_->bind_to_port(address, port) ? port : -1;
  }
  return port_;
}

bool WebServer::run() { return http_->listen_after_bind(); }

void WebServer::stop() { http_->stop(); }

void WebServer::routes() {
  httplib::Server& http = *http_;
  Engine& engine = engine_;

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
    reply(res, res.status, Json{{"error", message}});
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
    // on the loopback address, only the loopback names are served.
    if (loopback(address_)) {
      const std::string host = host_name(req.get_header_value("Host"));
      if (!(host.rfind("127.", 0) == 0 || host == "localhost" || host == "[::1]")) {
        reply_error(res, 403, "this server answers requests for the loopback address only");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (req.method == "POST" && !req.has_header("X-Workbench")) {
      reply_error(res, 403, "requests that change anything carry the header X-Workbench");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // ---- The page and its assets: a fixed set, looked up by exact path ----
  auto asset = [](const Request& req, Response& res) {
    const Asset* a = find_asset(req.path);
    if (a == nullptr) {
      reply_error(res, 404, "no such asset");
      return;
    }
    res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->content_type);
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
  };
  http.Get("/", asset);
  http.Get(R"(/assets/[A-Za-z0-9._-]{1,64})", asset);

  // ---- What there is ----
  http.Get("/api/info", [](const Request&, Response& res) {
    Json variables = Json::array();
    for (const VariableInfo& v : Session::variables()) variables.push_back(to_json(v));
    reply(res, 200,
          {{"build", Session::can_render() ? "win32" : "native"},
           {"render", Session::can_render() ? "gdi" : "canvas"},
           {"updates_per_second", Engine::kUpdatesPerSecond},
           {"variables", variables},
           {"word175", {{"index", 175}, {"meaning", "indicated airspeed"}, {"unit", "0.009 mph"}}},
           {"help_texts", help_texts()},
           {"log_file", Session::log_file_name()},
           {"max_scale", ServerLimits::kMaxScale}});
  });
  http.Get("/api/modules", [&engine](const Request&, Response& res) {
    answer_from_host(engine, res, [](Session& session, Outcome& out) {
      Json modules = Json::array();
      for (const ModuleEntry& m : session.modules()) modules.push_back(to_json(m));
      out.body = {{"modules", modules}};
    });
  });
  http.Get("/api/state", [&engine](const Request&, Response& res) {
    const auto p = engine.latest();
    res.set_content(p ? p->json : "{}", "application/json");
    res.set_header("Cache-Control", "no-store");
  });

  // ---- Live state: server-sent events, each stream sending only the newest snapshot ----
  http.Get("/api/events", [this, &engine](const Request&, Response& res) {
    if (streams_.fetch_add(1) >= ServerLimits::kMaxStreams) {
      streams_.fetch_sub(1);
      reply_error(res, 503, "too many event streams are open");
      return;
    }
    auto last = std::make_shared<std::uint64_t>(0);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&engine, last](std::size_t, httplib::DataSink& sink) {
          const auto p = *last == 0 ? engine.latest() : engine.wait_newer(*last, kStreamWait);
          if (engine.stopped()) return false;
          if (!p || p->sequence == *last) {
            static constexpr char kPing[] = ": still here\n\n";
            return sink.write(kPing, sizeof kPing - 1);
          }
          *last = p->sequence;
          // The snapshot is one line of JSON, so one data line carries it.
          const std::string message = "event: state\ndata: " + p->json + "\n\n";
          return sink.write(message.data(), message.size());
        },
        [this](bool) { streams_.fetch_sub(1); });
  });

  // ---- Gauges ----
  auto open_or_close = [&engine](bool open) {
    return [&engine, open](const Request& req, Response& res) {
      const auto body = command_body(req, res);
      if (!body) return;
      const auto id = text_field(*body, "gauge", res);
      if (!id) return;
      answer_from_host(engine, res, [&engine, open, id = *id](Session& session, Outcome& out) {
        std::string error;
        if (!(open ? session.open(id, error) : session.close(id, error))) {
          out.fail(404, error);
          return;
        }
        engine.gauges_changed();
        out.body = {{"open", session.open_gauges()}};
      });
    };
  };
  http.Post("/api/gauges/open", open_or_close(true));
  http.Post("/api/gauges/close", open_or_close(false));

  http.Get("/api/gauges/layout", [&engine](const Request& req, Response& res) {
    const std::string id = req.get_param_value("gauge");
    answer_from_host(engine, res, [id](Session& session, Outcome& out) {
      GaugeLayout layout;
      if (!session.layout(id, layout)) {
        out.fail(404, "no open gauge " + id);
        return;
      }
      out.body = to_json(layout);
    });
  });

  http.Get("/api/gauges/hit", [&engine](const Request& req, Response& res) {
    const std::string id = req.get_param_value("gauge");
    const auto x = integer(req.get_param_value("x"), -100000, 100000);
    const auto y = integer(req.get_param_value("y"), -100000, 100000);
    if (!x || !y) {
      reply_error(res, 400, "expected x and y as whole numbers");
      return;
    }
    answer_from_host(
        engine, res,
        [id, x = static_cast<int>(*x), y = static_cast<int>(*y)](Session& session, Outcome& out) {
          Hit hit;
          if (!session.hit(id, x, y, hit)) {
            out.fail(404, "no open gauge " + id);
            return;
          }
          out.body = to_json(hit);
        });
  });

  http.Post("/api/gauges/click", [&engine](const Request& req, Response& res) {
    const auto body = command_body(req, res);
    if (!body) return;
    const auto id = text_field(*body, "gauge", res);
    if (!id) return;
    const auto x = integer_field(*body, "x", -100000, 100000, res);
    if (!x) return;
    const auto y = integer_field(*body, "y", -100000, 100000, res);
    if (!y) return;
    answer_from_host(engine, res,
                     [&engine, id = *id, x = static_cast<int>(*x), y = static_cast<int>(*y)](
                         Session& session, Outcome& out) {
                       std::string error;
                       const bool clicked = session.click(id, x, y, error);
                       if (!error.empty()) {
                         out.fail(404, error);
                         return;
                       }
                       if (clicked) engine.clicked();
                       out.body = {{"clicked", clicked}, {"shown_from", engine.next_picture()}};
                     });
  });

  http.Get("/api/gauges/frame.png", [&engine](const Request& req, Response& res) {
    if (!Session::can_render()) {
      reply_error(res, 404, "this build has no GDI renderer: the page draws gauges itself");
      return;
    }
    const std::string id = req.get_param_value("gauge");
    const auto scale = integer(req.get_param_value("scale"), 1, ServerLimits::kMaxScale);
    const auto picture =
        req.has_param("picture") ? integer(req.get_param_value("picture"), 0, 1LL << 62) : 0LL;
    if (!scale || !picture) {
      reply_error(res, 400,
                  "expected scale from 1 to " + std::to_string(ServerLimits::kMaxScale) +
                      " and picture a whole number");
      return;
    }
    std::string png;
    std::uint64_t at = 0;
    std::string error;
    if (!engine.frame(id, static_cast<int>(*scale), static_cast<std::uint64_t>(*picture), png, at,
                      error, kJobTimeout)) {
      reply_error(res, error == "the host is busy" ? 503 : 404, error);
      return;
    }
    res.set_content(png, "image/png");
    res.set_header("X-Picture", std::to_string(at));
    res.set_header("Cache-Control", "no-store");
  });

  // Module bitmaps by module and resource identifier; they do not change, so they are kept.
  auto bitmaps = std::make_shared<std::pair<std::mutex, std::map<std::string, std::string>>>();
  http.Get(R"(/api/bitmaps/([A-Za-z0-9_-]{1,64})/([0-9]{1,10})\.png)",
           [&engine, bitmaps](const Request& req, Response& res) {
             const std::string module = req.matches[1];
             const auto id = integer(std::string(req.matches[2]), 0, 0xFFFFFFFFLL);
             if (!id) {
               reply_error(res, 400, "expected a resource identifier up to 4294967295");
               return;
             }
             const std::string key = module + "/" + std::to_string(*id);
             {
               std::lock_guard<std::mutex> lock(bitmaps->first);
               const auto found = bitmaps->second.find(key);
               if (found != bitmaps->second.end()) {
                 res.set_content(found->second, "image/png");
                 return;
               }
             }
             auto png = std::make_shared<std::string>();
             auto outcome = std::make_shared<Outcome>();
             const bool ran = engine.call(
                 [module, id = static_cast<std::uint32_t>(*id), png, outcome](Session& session) {
                   std::string error;
                   if (!session.bitmap_png(module, id, *png, error)) outcome->fail(404, error);
                 },
                 kJobTimeout);
             if (!ran) {
               reply_error(res, 503, "the host is busy");
               return;
             }
             if (outcome->status != 200) {
               reply(res, outcome->status, outcome->body);
               return;
             }
             {
               std::lock_guard<std::mutex> lock(bitmaps->first);
               if (bitmaps->second.size() < 1024) bitmaps->second[key] = *png;
             }
             res.set_content(*png, "image/png");
           });

  // ---- The simulator's side: variables, the data block, running ----
  http.Post("/api/vars", [&engine](const Request& req, Response& res) {
    const auto body = command_body(req, res);
    if (!body) return;
    std::optional<std::uint32_t> token;
    if (const auto t = body->find("token"); t != body->end()) {
      if (const auto v = integer(*t, 1, 0xFFFFFFFFLL)) token = static_cast<std::uint32_t>(*v);
    } else if (const auto n = body->find("name"); n != body->end() && n->is_string()) {
      token = Session::variable_token(n->get<std::string>());
    }
    if (!token) {
      reply_error(res, 400, "expected \"token\" (1 to 4294967295) or \"name\" of a host variable");
      return;
    }
    const auto value_field = body->find("value");
    const std::optional<double> value =
        value_field == body->end() ? std::nullopt : number_from_json(*value_field);
    if (!value) {
      reply_error(res, 400, "expected \"value\": a number, or \"nan\", \"inf\", \"-inf\"");
      return;
    }
    answer_from_host(engine, res,
                     [&engine, token = *token, value = *value](Session& session, Outcome& out) {
                       session.set_var(token, value);
                       out.body = {{"token", token},
                                   {"value", json_number(value)},
                                   {"shown_from", engine.next_picture()}};
                     });
  });

  // Any variable or word by number, as the host holds it now.
  http.Get("/api/vars", [&engine](const Request& req, Response& res) {
    const std::string name = req.get_param_value("token");
    const std::optional<std::uint32_t> token = Session::variable_token(name);
    if (!token) {
      reply_error(res, 400, "expected ?token= a token (1 to 4294967295) or a variable's name");
      return;
    }
    answer_from_host(engine, res, [token = *token](Session& session, Outcome& out) {
      out.body = {{"token", token}, {"value", json_number(session.var(token))}};
    });
  });
  http.Get("/api/words", [&engine](const Request& req, Response& res) {
    const auto index = integer(req.get_param_value("index"), 0,
                               static_cast<long long>(Session::data_block_words()) - 1);
    if (!index) {
      reply_error(res, 400, "expected ?index= a word of the data block, 0 to 255");
      return;
    }
    answer_from_host(engine, res,
                     [index = static_cast<std::size_t>(*index)](Session& session, Outcome& out) {
                       out.body = {{"index", index}, {"value", session.word(index)}};
                     });
  });

  http.Post("/api/words", [&engine](const Request& req, Response& res) {
    const auto body = command_body(req, res);
    if (!body) return;
    const auto index = integer_field(*body, "index", 0,
                                     static_cast<long long>(Session::data_block_words()) - 1, res);
    if (!index) return;
    const auto value = integer_field(*body, "value", -2147483648LL, 2147483647LL, res);
    if (!value) return;
    answer_from_host(
        engine, res,
        [&engine, index = static_cast<std::size_t>(*index),
         value = static_cast<std::int32_t>(*value)](Session& session, Outcome& out) {
          session.set_word(index, value);
          out.body = {{"index", index}, {"value", value}, {"shown_from", engine.next_picture()}};
        });
  });

  http.Post("/api/run", [&engine](const Request& req, Response& res) {
    const auto body = command_body(req, res);
    if (!body) return;
    std::optional<bool> running;
    std::optional<Speed> speed;
    if (const auto r = body->find("running"); r != body->end()) {
      if (!r->is_boolean()) {
        reply_error(res, 400, "expected \"running\": true or false");
        return;
      }
      running = r->get<bool>();
    }
    if (const auto s = body->find("speed"); s != body->end()) {
      if (*s == "realtime") {
        speed = Speed::kRealTime;
      } else if (*s == "fast") {
        speed = Speed::kFast;
      } else {
        reply_error(res, 400, "expected \"speed\": \"realtime\" or \"fast\"");
        return;
      }
    }
    answer_from_host(engine, res, [&engine, running, speed](Session&, Outcome& out) {
      if (running) engine.set_running(*running);
      if (speed) engine.set_speed(*speed);
      out.body = {{"done", true}};
    });
  });

  http.Post("/api/step", [&engine](const Request& req, Response& res) {
    const auto body = command_body(req, res);
    if (!body) return;
    long long count = 1;
    if (body->contains("count")) {
      const auto c = integer_field(*body, "count", 1, 10000, res);
      if (!c) return;
      count = *c;
    }
    answer_from_host(engine, res, [&engine, count](Session& session, Outcome& out) {
      engine.step(static_cast<int>(count));
      out.body = {{"tick", json_number(session.tick())}, {"picture", engine.picture()}};
    });
  });

  // ---- Flight tracks ----
  http.Get("/api/tracks", [&engine](const Request&, Response& res) {
    answer_from_host(engine, res, [](Session& session, Outcome& out) {
      Json tracks = Json::array();
      for (const TrackInfo& t : session.tracks()) tracks.push_back(to_json(t));
      out.body = {{"tracks", tracks}};
    });
  });
  http.Post("/api/tracks", [&engine](const Request& req, Response& res) {
    const std::string name = req.get_param_value("name");
    if (name.empty() || name.size() > 128 || name.find_first_of("/\\") != std::string::npos) {
      reply_error(res, 400, "expected ?name=FILE.csv, a file name without folders");
      return;
    }
    answer_from_host(engine, res, [name, text = req.body](Session& session, Outcome& out) {
      std::string error;
      const std::optional<int> id = session.add_track(name, text, error);
      if (!id) {
        out.fail(422, error);
        return;
      }
      out.body = to_json(*session.track(*id));
    });
  });
  http.Post("/api/replay", [&engine](const Request& req, Response& res) {
    const auto body = command_body(req, res);
    if (!body) return;
    std::optional<long long> track;
    std::optional<long long> row;
    std::optional<bool> playing;
    if (body->contains("track") && !(track = integer_field(*body, "track", 1, 1 << 30, res)))
      return;
    if (body->contains("row") && !(row = integer_field(*body, "row", 0, 1LL << 40, res))) return;
    if (const auto p = body->find("playing"); p != body->end()) {
      if (!p->is_boolean()) {
        reply_error(res, 400, "expected \"playing\": true or false");
        return;
      }
      playing = p->get<bool>();
    }
    answer_from_host(engine, res, [&engine, track, row, playing](Session&, Outcome& out) {
      if (track && !engine.select_track(static_cast<int>(*track))) {
        out.fail(404, "no track " + std::to_string(*track));
        return;
      }
      if (row && !engine.scrub(static_cast<std::size_t>(*row))) {
        out.fail(422, "no row " + std::to_string(*row) + " in the track (or no track chosen)");
        return;
      }
      if (playing) engine.set_replaying(*playing);
      out.body = {{"done", true}};
    });
  });

  // ---- The data log corvane writes ----
  http.Get("/api/log/rows", [&engine](const Request& req, Response& res) {
    const auto from =
        req.has_param("from") ? integer(req.get_param_value("from"), 0, 1LL << 40) : 0LL;
    if (!from) {
      reply_error(res, 400, "expected from: a row number");
      return;
    }
    const std::uint64_t generation = engine.log_generation();
    std::string text;
    std::string error;
    if (!read_file(Session::log_file_name(), text, error, kMaxLogBytes)) {
      reply(res, 200,
            {{"generation", generation}, {"exists", false}, {"total", 0}, {"rows", Json::array()}});
      return;
    }
    LogData log;
    if (!Session::read_log(text, log, error)) {
      // Begun but without a row yet, or not a log at all: nothing to chart.
      reply(res, 200,
            {{"generation", generation},
             {"exists", true},
             {"total", 0},
             {"rows", Json::array()},
             {"problem", error}});
      return;
    }
    Json rows = Json::array();
    const std::size_t first = static_cast<std::size_t>(
        std::min<long long>(*from, static_cast<long long>(log.rows.size())));
    const std::size_t last = std::min(log.rows.size(), first + kLogRowsPerAnswer);
    for (std::size_t r = first; r < last; ++r) {
      Json row = Json::array();
      for (double v : log.rows[r]) row.push_back(std::isfinite(v) ? Json(v) : Json(nullptr));
      rows.push_back(std::move(row));
    }
    reply(res, 200,
          {{"generation", generation},
           {"exists", true},
           {"total", log.rows.size()},
           {"from", first},
           {"ended", log.ended},
           {"columns", log.columns},
           {"units", log.units},
           {"rows", rows},
           {"bytes", text.size()}});
  });
  http.Get("/api/log/data_log.txt", [](const Request&, Response& res) {
    std::string text;
    std::string error;
    if (!read_file(Session::log_file_name(), text, error, kMaxLogBytes)) {
      reply_error(res, 404, "no data log has been written");
      return;
    }
    res.set_content(text, "text/plain");
    res.set_header("Content-Disposition", "attachment; filename=\"data_log.txt\"");
    res.set_header("Cache-Control", "no-store");
  });

  // ---- Panel configurations: read here, laid out by the page ----
  http.Post("/api/panel", [&engine](const Request& req, Response& res) {
    std::vector<PanelWindow> windows;
    std::string error;
    if (!parse_panel_config(req.body, windows, error)) {
      reply_error(res, 422, error);
      return;
    }
    answer_from_host(engine, res, [windows](Session& session, Outcome& out) {
      const std::vector<ModuleEntry> modules = session.modules();
      Json list = Json::array();
      for (const PanelWindow& w : windows) {
        Json gauges = Json::array();
        for (const PanelGauge& g : w.gauges) {
          std::string problem;
          const auto m = std::find_if(modules.begin(), modules.end(),
                                      [&](const ModuleEntry& e) { return e.name == g.module; });
          if (m == modules.end()) {
            problem = "no module " + g.module + " in the modules folder";
          } else if (std::find(m->gauges.begin(), m->gauges.end(), g.gauge) == m->gauges.end()) {
            problem = "module " + g.module + " has no gauge " + g.gauge;
          }
          Json j = {{"id", g.module + "!" + g.gauge},
                    {"module", g.module},
                    {"gauge", g.gauge},
                    {"x", g.x},
                    {"y", g.y},
                    {"line", g.line}};
          j["w"] = g.width ? Json(*g.width) : Json(nullptr);
          j["h"] = g.height ? Json(*g.height) : Json(nullptr);
          if (!problem.empty()) j["problem"] = problem;
          gauges.push_back(std::move(j));
        }
        list.push_back({{"name", w.name}, {"background", w.background}, {"gauges", gauges}});
      }
      out.body = {{"windows", list}};
    });
  });
}

}  // namespace gaugehost::serve
