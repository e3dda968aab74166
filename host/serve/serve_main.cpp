#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "host/files.h"
#include "serve.h"
#include "server.h"
#include "session.h"

namespace gaugehost::serve {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_stop{false};
extern "C" void on_signal(int) { g_stop = true; }

void usage() {
  std::fprintf(stderr,
               "usage: gaugehost serve [--modules DIR] [--port N] [--listen ADDR] [--out DIR]\n"
               "                       [--track FILE]... [--paused] [SCRIPT]\n"
               "\n"
               "Serves the workbench page on http://127.0.0.1:N/ (default 8123; 0 takes a free\n"
               "port), live on the modules in DIR (default: the program's folder). SCRIPT, a\n"
               "scenario script, runs first. --listen serves another address than the loopback\n"
               "one. --out runs in DIR, where data_log.txt is written. --track offers a flight\n"
               "track; those under the checkout's scenarios/ folder are offered too. --paused\n"
               "starts with the updates paused.\n");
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

}  // namespace

int serve_main(int argc, char** argv) {
  std::string modules;
  std::string listen = "127.0.0.1";
  bool listen_given = false;
  int port = 8123;
  std::string out_folder;
  std::string script;
  std::vector<std::string> track_files;
  bool paused = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--modules" && has_value) {
      modules = argv[++i];
    } else if (arg == "--port" && has_value) {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long p = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || p < 0 || p > 65535) {
        std::fprintf(stderr, "gaugehost serve: --port takes 0 to 65535, not %s\n", value.c_str());
        return 2;
      }
      port = static_cast<int>(p);
    } else if (arg == "--listen" && has_value) {
      listen = argv[++i];
      listen_given = true;
    } else if (arg == "--out" && has_value) {
      out_folder = argv[++i];
    } else if (arg == "--track" && has_value) {
      track_files.push_back(argv[++i]);
    } else if (arg == "--paused") {
      paused = true;
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "gaugehost serve: unknown option %s\n", arg.c_str());
      usage();
      return 2;
    } else if (script.empty()) {
      script = arg;
    } else {
      usage();
      return 2;
    }
  }

  // Paths as they were meant where gaugehost was started, before --out moves elsewhere.
  std::error_code ec;
  const fs::path modules_folder =
      fs::absolute(modules.empty() ? fs::path(argv[0]).parent_path() : fs::path(modules), ec);
  if (!fs::is_directory(modules_folder, ec)) {
    std::fprintf(stderr, "gaugehost serve: no modules folder %s\n",
                 modules_folder.string().c_str());
    return 1;
  }
  const fs::path script_path = script.empty() ? fs::path() : fs::absolute(script, ec);
  std::vector<fs::path> tracks;
  for (const std::string& t : track_files) tracks.push_back(fs::absolute(t, ec));
  // Tracks of the checkout that the modules or the script lie in.
  std::optional<fs::path> checkout = checkout_of(modules_folder);
  if (!checkout && !script.empty()) checkout = checkout_of(script_path.parent_path());
  if (checkout) {
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(*checkout / "scenarios", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".csv") found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    tracks.insert(tracks.end(), found.begin(), found.end());
  }
  if (!out_folder.empty()) {
    fs::create_directories(out_folder, ec);
    fs::current_path(out_folder, ec);
    if (ec) {
      std::fprintf(stderr, "gaugehost serve: cannot work in %s: %s\n", out_folder.c_str(),
                   ec.message().c_str());
      return 1;
    }
  }

  // The session is made and readied here, then handed to the host thread, which alone uses it
  // from then on.
  auto session = std::make_unique<Session>(modules_folder.string());
  if (!script.empty()) {
    std::string output;
    std::string error;
    const bool ok = session->run_script(script_path.string(), output, error);
    std::fputs(output.c_str(), stdout);
    if (!ok) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  session->load_offered_modules();
  for (const fs::path& t : tracks) {
    std::string bytes;
    std::string error;
    if (!read_file(t.string(), bytes, error)) {
      std::fprintf(stderr, "gaugehost serve: %s\n", error.c_str());
      return 1;
    }
    if (!session->add_track(t.string(), bytes, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }

  Engine engine(std::move(session), !paused);
  WebServer server(engine);
  const int bound = server.bind(listen, port);
  if (bound <= 0) {
    std::fprintf(stderr, "gaugehost serve: cannot listen on %s port %d\n", listen.c_str(), port);
    return 1;
  }
  engine.start();

  const bool ipv6 = listen.find(':') != std::string::npos;
  std::printf("gaugehost: serving http://%s%s%s:%d/\n", ipv6 ? "[" : "", listen.c_str(),
              ipv6 ? "]" : "", bound);
  if (listen_given) {
    const bool loopback = listen.rfind("127.", 0) == 0 || listen == "::1";
    std::printf("gaugehost: listening on %s as --listen asks%s\n", listen.c_str(),
                loopback ? "" : ", not on the loopback address only: other machines may reach it");
  }
  std::fflush(stdout);

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::thread watcher([&] {
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine.stop();  // event streams end, jobs not yet run are refused
    server.stop();
  });
  const bool served = server.run();
  g_stop = true;
  watcher.join();
  engine.stop();
  return served ? 0 : 1;
}

}  // namespace gaugehost::serve
