// gaugehost: the preview host's command line.
//
//   gaugehost [--modules DIR] [--out DIR] [--progress] SCRIPT
//   gaugehost chart LOG OUTPUT.png|OUTPUT.svg
//
// Runs a scenario script on the real gauge modules and prints the dumps it asks for. With --out
// the run happens in DIR (created if needed): snapshots, and the files the modules write (such as
// data_log.txt), land there. The chart command draws a recorded data_log.txt as a picture.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/chart.h"
#include "host/core.h"
#include "host/platform.h"
#include "host/scenario.h"
#ifdef GAUGEHOST_SERVE
#include "host/serve/serve.h"
#endif

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: gaugehost [--modules DIR] [--out DIR] [--progress] SCRIPT\n"
               "       gaugehost chart LOG OUTPUT.png|OUTPUT.svg\n"
               "       gaugehost serve [--help] ...   the workbench in the browser\n"
               "\nScript commands:\n%s",
               gaugehost::kCommandHelp);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gaugehost;
#ifdef GAUGEHOST_SERVE
  if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return serve::serve_main(argc, argv);
#endif
  if (argc > 1 && std::strcmp(argv[1], "chart") == 0) {
    if (argc != 4) {
      usage();
      return 2;
    }
    std::string error;
    if (!write_chart(argv[2], argv[3], error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  RunOptions options;
  std::string out_folder;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--modules" && i + 1 < argc) {
      options.modules_folder = absolute_path(argv[++i]);
    } else if (arg == "--out" && i + 1 < argc) {
      out_folder = argv[++i];
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "gaugehost: unknown option %s\n", arg.c_str());
      usage();
      return 2;
    } else if (script.empty()) {
      script = arg;
    } else {
      usage();
      return 2;
    }
  }
  if (script.empty()) {
    usage();
    return 2;
  }

  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gaugehost: cannot read %s\n", script.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  Scenario scenario;
  std::string error;
  if (!parse_scenario(script, text.str(), scenario, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Relative paths of the script keep meaning what they meant where gaugehost was started.
  scenario.folder = absolute_path(scenario.folder);
  if (!out_folder.empty() && !enter_folder(out_folder, error)) {
    std::fprintf(stderr, "gaugehost: %s\n", error.c_str());
    return 1;
  }
  options.snapshot = snapshot_function();
  options.progress_on_terminal = standard_error_is_terminal();

  Host host;
  if (!run_scenario(scenario, host, options, std::cout, error)) {
    std::cout.flush();
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
