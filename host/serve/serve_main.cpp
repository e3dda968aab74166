#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/base/escape.h"
#include "host/base/files.h"
#include "host/base/net.h"
#include "host/base/qr_code.h"
#include "host/flights/live_socket.h"
#include "host/platform/platform.h"
#include "host_thread.h"
#include "panel_file.h"
#include "serve.h"
#include "server.h"
#include "session.h"

namespace gaugehost::serve {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_stop{false};
extern "C" void on_signal(int) { g_stop = true; }

constexpr char kUsage[] =
    "usage: gaugehost serve [--modules DIR] [--port N] [--listen ADDR] [--out DIR]\n"
    "                       [--track FILE]... [--paused] [--live [ADDR:]PORT]\n"
    "                       [--panel FILE] [--key-file FILE] [SCRIPT]\n"
    "       gaugehost serve --routes\n"
    "\n"
    "Serves the workbench page on http://127.0.0.1:N/ (default 8123; 0 takes a free\n"
    "port), live on the modules in DIR (default: the program's folder). SCRIPT, a\n"
    "scenario script, runs first. --listen serves another address than the loopback\n"
    "one, where every request needs a key: a view key for the cockpit and a control\n"
    "key for the workbench, drawn at start or kept in --key-file FILE (made with new\n"
    "keys if it does not exist); the addresses are printed with them. --panel opens a\n"
    "panel configuration with its bitmaps from its folder: the cockpit (/cockpit)\n"
    "shows its windows. --out runs in DIR, where data_log.txt is written. --track\n"
    "offers a flight track; those under the checkout's scenarios/ folder are offered\n"
    "too. --paused starts with the updates paused. --live starts the live link on a\n"
    "UDP port (ADDR 127.0.0.1 unless given). --routes prints the table of the HTTP API.\n";

// A message of serve's, on standard error: "gaugehost serve: " and the text, each argument
// with its control bytes escaped so that one message stays one line.
void complain(const std::string& text) {
  std::fprintf(stderr, "gaugehost serve: %s\n", printable(text).c_str());
}

// Standard output carries what a caller waits for (the address served): a write that fails
// there is an error, not something to carry on without.
bool say(const std::string& text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// The checkout a folder lies in: the nearest folder above it (or itself) with scenarios/ and
// CMakeLists.txt.
std::optional<fs::path> checkout_of(fs::path folder) {
  std::error_code ec;
  folder = fs::weakly_canonical(folder, ec);
  for (int depth = 0; depth < 32 && !folder.empty(); ++depth) {
    if (fs::is_directory(folder / "scenarios", ec) &&
        fs::is_regular_file(folder / "CMakeLists.txt", ec)) {
      return folder;
    }
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

struct Options {
  std::string modules;
  std::string listen = "127.0.0.1";
  bool listen_given = false;
  int port = 8123;
  std::string out_folder;
  std::string script;
  std::vector<std::string> tracks;
  bool paused = false;
  std::string live;      // the live link's [ADDR:]PORT, empty for none
  std::string panel;     // a panel configuration to open, empty for none
  std::string key_file;  // where the keys are kept, empty to draw them at start
};

// Reads the command line; returns an exit status when there is nothing to serve.
std::optional<int> parse_options(int argc, char** argv, Options& o) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--modules" && has_value) {
      o.modules = argv[++i];
    } else if (arg == "--port" && has_value) {
      const std::string value = argv[++i];
      const auto p = whole_number(value, 0, 65535);
      if (!p) {
        complain("--port takes 0 to 65535, not " + value);
        return 2;
      }
      o.port = static_cast<int>(*p);
    } else if (arg == "--listen" && has_value) {
      o.listen = argv[++i];
      o.listen_given = true;
      if (o.listen.empty()) {
        complain("--listen takes an address, as 127.0.0.1 or ::1");
        return 2;
      }
    } else if (arg == "--out" && has_value) {
      o.out_folder = argv[++i];
    } else if (arg == "--track" && has_value) {
      o.tracks.push_back(argv[++i]);
    } else if (arg == "--live" && has_value) {
      o.live = argv[++i];
    } else if (arg == "--panel" && has_value) {
      o.panel = argv[++i];
    } else if (arg == "--key-file" && has_value) {
      o.key_file = argv[++i];
    } else if (arg == "--paused") {
      o.paused = true;
    } else if (arg == "--help" || arg == "-h") {
      return say(kUsage) ? 0 : 1;
    } else if (arg == "--routes") {
      return say(route_reference_markdown()) ? 0 : 1;
    } else if (!arg.empty() && arg[0] == '-') {
      complain("unknown option " + arg);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (o.script.empty()) {
      o.script = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  return std::nullopt;
}

// The tracks under the checkout's scenarios/ folder, in order. A file there that is not a track
// is named and left out: one bad file among them is no reason not to serve.
std::vector<fs::path> checkout_tracks(const fs::path& checkout) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(checkout / "scenarios", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".csv") found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// What the session is made of: at start, after the script, and again for a new host thread
// once a fault stopped the one before (the script is not run again).
struct SessionRecipe {
  fs::path modules_folder;
  std::vector<fs::path> tracks;           // of the command line: each must be read
  std::vector<fs::path> checkout_tracks;  // under the checkout's scenarios/: bad ones left out
};

// Reads each track into the session, telling what went wrong in `problems`; false if a track
// asked for by name fails.
bool add_tracks(Session& session, const std::vector<fs::path>& tracks, bool skip_bad,
                std::vector<std::string>& problems) {
  for (const fs::path& t : tracks) {
    std::string error;
    std::string warning;
    if (session.tracks().add_file(utf8_of(t), error, warning)) {
      if (!warning.empty()) problems.push_back(warning);
      continue;
    }
    if (!skip_bad) {
      problems.push_back(error);
      return false;
    }
    problems.push_back("left out " + utf8_of(t) + ": " + error);
  }
  return true;
}

// The modules of the folder loaded into the session and the tracks offered; false if a track of
// the command line cannot be read.
bool ready_session(Session& session, const SessionRecipe& recipe,
                   std::vector<std::string>& problems) {
  session.files().load_all();
  return add_tracks(session, recipe.tracks, false, problems) &&
         add_tracks(session, recipe.checkout_tracks, true, problems);
}

// Starts the live link of --live, saying where it listens; false (having said why) if it cannot.
bool start_live(Session& session, const std::string& endpoint) {
  std::string error;
  if (!session.transport().start_live(endpoint, error)) {
    complain("--live " + endpoint + ": " + error);
    return false;
  }
  bool beyond = false;
  complain(live_listening_text(*session.transport().live_status(), beyond));
  return true;
}

// Reads the panel configuration of --panel and opens the gauges of its windows, saying what it
// cannot show; false, having said why, if it cannot be read at all.
bool open_panel(Session& session, const std::string& path, HeldPanel& panel) {
  std::string error;
  if (!read_panel_file(path, panel, error)) {
    complain("--panel: " + error);
    return false;
  }
  std::vector<std::string> open = session.gauges().open_gauges();
  for (std::size_t i = 0; i < panel.windows.size(); ++i) {
    const PanelWindow& w = panel.windows[i];
    const std::string where = "--panel " + path + ": " + (w.title.empty() ? w.name : w.title);
    if (!panel.background_problems[i].empty()) complain(where + " " + panel.background_problems[i]);
    for (const PanelGauge& g : w.gauges) {
      const std::string id = g.module + "!" + g.gauge;
      if (std::find(open.begin(), open.end(), id) != open.end()) continue;
      if (session.gauges().open(id, error)) {
        open.push_back(id);
      } else {
        complain(where + " line " + std::to_string(g.line) + ": " + error);
      }
    }
  }
  return true;
}

// The address as a URL writes it.
std::string url_host(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// Runs the host and serves until SIGINT or SIGTERM (taken from before the address is shown);
// returns the exit status.
int serve_until_stopped(HostThread& engine, WebServer& server) {
  engine.start();
  std::atomic<bool> served_all{false};
  std::thread watcher([&] {
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine.stop();  // event streams end, jobs not yet run are refused
    // A stop that came before the server listened is taken once it does.
    while (!served_all && !server.running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.stop();
  });
  const bool served = server.run();
  served_all = true;
  g_stop = true;
  watcher.join();
  engine.stop();
  return served ? 0 : 1;
}

// The keys a server beyond loopback asks for: those of the key file if one is named (made there
// if it does not exist), else drawn now. False, having said why, if there are none.
bool access_keys(const Options& o, AccessKeys& keys) {
  std::string error;
  bool written = false;
  const bool ok =
      o.key_file.empty() ? draw_keys(keys, error) : keys_of_file(o.key_file, keys, written, error);
  if (!ok) {
    complain((o.key_file.empty() ? "cannot draw the keys: " : "--key-file: ") + error);
    return false;
  }
  if (written)
    complain("new keys written to " + o.key_file + ": they are used again at the next start");
  return true;
}

// The address other machines reach the server by: the one listened on, or for 0.0.0.0 and ::
// (every interface) this machine's first that others may reach.
std::string reachable_host(const std::string& listen) {
  if (!is_any_address(listen)) return url_host(printable(listen));
  const std::vector<std::string> found = machine_addresses();
  return found.empty() ? url_host(printable(listen)) : url_host(found.front());
}

// What serve says of the cockpit and of the workbench beyond loopback: their addresses with the
// view and the control key, and a QR code of the cockpit's for a tablet's camera. These lines
// are the one place a key is ever written.
std::string keyed_addresses(const std::string& host, int port, const AccessKeys& keys) {
  const std::string base = "http://" + host + ":" + std::to_string(port);
  const std::string cockpit = base + "/cockpit?key=" + keys.view;
  std::string text = "gaugehost serve: the cockpit (view key): " + cockpit + "\n" +
                     "gaugehost serve: the workbench (control key): " + base +
                     "/?key=" + keys.control + "\n";
  if (const std::optional<QrCode> code = qr_encode(cockpit)) {
    text += qr_terminal_text(*code, standard_output_shows_colours());
  }
  return text;
}

// Serves the session until SIGINT or SIGTERM; returns the exit status. `gave_up_a_session`: a fault
// stopped a host thread at some time, whose session is left as it was.
int serve(std::unique_ptr<Session> session, const Options& o, const SessionRecipe& recipe,
          HeldPanel panel, bool& gave_up_a_session) {
  HostThread engine(std::move(session), !o.paused,
                    [recipe](std::vector<std::string>& what_went_wrong) {
                      auto fresh = std::make_unique<Session>(utf8_of(recipe.modules_folder));
                      ready_session(*fresh, recipe, what_went_wrong);
                      return fresh;
                    });
  WebServer server(engine);
  server.hold_panel(std::move(panel));
  std::string why;
  const int bound = server.bind(o.listen, o.port, why);
  if (bound <= 0) {
    complain("cannot listen on " + o.listen + " port " + std::to_string(o.port) + ": " + why);
    return 1;
  }
  const bool beyond = !is_loopback(o.listen);
  AccessKeys keys;
  if (beyond && !access_keys(o, keys)) return 1;
  if (beyond) server.require_keys(keys);
  if (!beyond && !o.key_file.empty()) {
    complain("--key-file is not read: on a loopback address no request needs a key");
  }
  std::string said = "gaugehost serve: serving http://" + url_host(printable(o.listen)) + ":" +
                     std::to_string(bound) + "/\n";
  if (beyond) {
    said +=
        "gaugehost serve: listening on " + printable(o.listen) +
        " as --listen asks, not on the loopback address only: other machines reach it with a key\n";
    said += keyed_addresses(reachable_host(o.listen), bound, keys);
  } else if (!o.panel.empty()) {
    said += "gaugehost serve: the cockpit: http://" + url_host(printable(o.listen)) + ":" +
            std::to_string(bound) + "/cockpit\n";
  }
  // A caller may stop the server as soon as it has read the address.
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  if (!say(said)) {
    complain(std::string("cannot show the address served: ") + std::strerror(errno));
    return 1;
  }
  const int status = serve_until_stopped(engine, server);
  gave_up_a_session = engine.ever_stopped();
  return status;
}

}  // namespace

int serve_main(int argc, char** argv) {
  Options o;
  if (const std::optional<int> status = parse_options(argc, argv, o)) return *status;

  // Paths as they were meant where gaugehost was started, before --out moves elsewhere.
  std::error_code ec;
  const fs::path modules_folder =
      fs::absolute(o.modules.empty() ? file_path(argv[0]).parent_path() : file_path(o.modules), ec);
  if (!fs::is_directory(modules_folder, ec)) {
    complain("no modules folder " + utf8_of(modules_folder));
    return 1;
  }
  const fs::path script_path =
      o.script.empty() ? fs::path() : fs::absolute(file_path(o.script), ec);
  std::vector<fs::path> tracks;
  for (const std::string& t : o.tracks) tracks.push_back(fs::absolute(file_path(t), ec));
  for (std::string* path : {&o.panel, &o.key_file}) {
    if (!path->empty()) *path = utf8_of(fs::absolute(file_path(*path), ec));
  }
  // Tracks of the checkout that the modules or the script lie in.
  std::optional<fs::path> checkout = checkout_of(modules_folder);
  if (!checkout && !o.script.empty()) checkout = checkout_of(script_path.parent_path());
  if (!o.out_folder.empty()) {
    fs::create_directories(file_path(o.out_folder), ec);
    fs::current_path(file_path(o.out_folder), ec);
    if (ec) {
      complain("cannot work in " + o.out_folder + ": " + ec.message());
      return 1;
    }
  }

  const SessionRecipe recipe{modules_folder, tracks,
                             checkout ? checkout_tracks(*checkout) : std::vector<fs::path>()};
  // The session is made and readied here, then handed to the host thread, which alone uses it
  // from then on.
  auto session = std::make_unique<Session>(utf8_of(modules_folder));
  if (!o.script.empty()) {
    std::string output;
    std::string error;
    const bool ok = session->run_script(utf8_of(script_path), output, error, complain);
    std::fputs(output.c_str(), stdout);
    if (!ok) {
      complain(error);
      return 1;
    }
  }
  std::vector<std::string> problems;
  const bool ready = ready_session(*session, recipe, problems);
  for (const std::string& problem : problems) complain(problem);
  if (!ready) return 1;
  HeldPanel panel;
  if (!o.panel.empty() && !open_panel(*session, o.panel, panel)) return 1;

  if (!o.live.empty() && !start_live(*session, o.live)) return 1;

  bool gave_up_a_session = false;
  const int status = serve(std::move(session), o, recipe, std::move(panel), gave_up_a_session);
  // A session given up after a fault keeps its modules mapped, in whatever state the fault left
  // them: the process ends without running their code for its end.
  if (gave_up_a_session) end_process_now(status);
  return status;
}

}  // namespace gaugehost::serve
