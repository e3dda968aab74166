// gaugehost: the preview host's command line.
//
//   gaugehost [--modules DIR] [--out DIR] [--progress] [--no-snapshots] SCRIPT
//   gaugehost chart LOG OUTPUT.png|OUTPUT.svg [--truth RECORDING]
//   gaugehost convert RECORDING.csv TRACK.csv
//   gaugehost send RECORDING.csv [ADDR:]PORT [--from S] [--to S] [--speed X]
//   gaugehost serve ...        the workbench in the browser (host/serve/)
//   gaugehost --help
//   gaugehost --version        the version, the kind of build and the commit it was built from
//   gaugehost --reference      the tables of commands, host variables and what a recording
//                              feeds them, in Markdown
//
// Runs a scenario script on the real gauge modules and prints the dumps it asks for. With --out
// the run happens in DIR (created if needed): snapshots, and the files the modules write (such as
// data_log.txt), land there. The chart command draws a recorded data_log.txt as a picture.
//
// Every message goes to standard error as one line "gaugehost: ...". Exit codes: 0 done, 1 the
// work failed (a bad script, a module that does not load, a file that cannot be read or
// written), 2 the command line is wrong.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/base/escape.h"
#include "host/charts/chart.h"
#include "host/core/core.h"
#include "host/flights/flight_recording.h"
#include "host/flights/flight_source.h"
#include "host/flights/live_send.h"
#include "host/platform/platform.h"
#include "host/runner/script_runner.h"
#include "host/scripts/script.h"
#include "source_stamp.h"
#ifdef GAUGEHOST_SERVE
#include "host/serve/serve.h"
#endif

namespace {

using namespace gaugehost;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: gaugehost [--modules DIR] [--out DIR] [--progress] [--no-snapshots] SCRIPT\n"
    "       gaugehost chart LOG OUTPUT.png|OUTPUT.svg [--truth RECORDING]\n"
    "       gaugehost convert RECORDING.csv TRACK.csv\n"
    "       gaugehost send RECORDING.csv [ADDR:]PORT [--from S] [--to S] [--speed X]\n"
    "       gaugehost serve [--help] ...   the workbench in the browser\n"
    "       gaugehost --help | --reference | --version\n";

void print_help() {
  std::printf("%s\n", kUsageText);
  std::printf(
      "Runs a scenario script on the gauge modules, charts a data log, converts a recorded\n"
      "flight into a flight track of host values, or sends a recorded flight to a live link\n"
      "(ADDR 127.0.0.1 unless given) as FlightGear sends its samples, in real time.\n\n"
      "  --modules DIR   load modules from DIR rather than from the script's folder\n"
      "  --out DIR       run in DIR (made if needed): snapshots and data_log.txt land there\n"
      "  --progress      show the progress of the run on standard error\n"
      "  --no-snapshots  check snapshot commands but draw nothing (the native build cannot)\n\n"
      "Script commands:\n%s\n"
      "Exit codes: 0 done, 1 the work failed, 2 the command line is wrong.\n",
      command_help().c_str());
}

int fail(const std::string& message) {
  std::fprintf(stderr, "gaugehost: %s\n", printable(message).c_str());
  return kFailed;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "gaugehost: %s\n%s", printable(message).c_str(), kUsageText);
  return kUsage;
}

// Standard output fails silently unless asked: a dump into a full disk must not look done.
int finish(int code) {
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "gaugehost: cannot write the standard output\n");
    return kFailed;
  }
  return code;
}

int chart_command(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string recording;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--truth") {
      if (i + 1 >= args.size()) return usage_error("--truth needs a recording");
      recording = args[++i];
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return usage_error("chart needs a log and an output file");
  std::string error;
  if (!write_chart(files[0], files[1], error, recording)) return fail(error);
  return kDone;
}

int convert_command(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage_error("convert needs a recording and a track file");
  std::string error;
  if (!convert_flight(args[0], args[1], error)) return fail(error);
  return kDone;
}

// A number after an option, from low to 1e9; false after telling the usage error.
bool option_number(const std::vector<std::string>& args, std::size_t& i, double low, double& out,
                   int& code) {
  std::string problem;
  if (i + 1 >= args.size() || !parse_number(args[i + 1], out, problem) || !(out >= low) ||
      !(out <= 1e9)) {
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", low);
    code = usage_error(args[i] + " needs a number from " + bound + " to 1e9");
    return false;
  }
  ++i;
  return true;
}

std::string args_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

int send_command(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  SendOptions options;
  int code = kDone;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--from" || args[i] == "--to" || args[i] == "--speed") {
      double& value = args[i] == "--from" ? options.from
                      : args[i] == "--to" ? options.to
                                          : options.speed;
      if (!option_number(args, i, args[i] == "--speed" ? 0.001 : 0, value, code)) return code;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return usage_error("send needs a recording and [ADDR:]PORT");
  // As replay takes its from and to.
  if (!(options.to >= options.from)) {
    return usage_error("expected a time from 0 on, and an end after its start, not --from " +
                       args_number(options.from) + " --to " + args_number(options.to));
  }
  Endpoint to;
  std::string error;
  if (!parse_endpoint(files[1], to, error) || to.port == 0) {
    return usage_error("send needs [ADDR:]PORT with a port from 1 to 65535: " + files[1]);
  }
  SendReport report;
  const bool sent = send_recording(files[0], to, options, report, error);
  std::fprintf(stderr, "gaugehost send: %lld samples to %s:%d in %.1f s\n", report.samples,
               to.address.c_str(), to.port, report.seconds);
  return sent ? kDone : fail(error);
}

int run_command(const std::vector<std::string>& args) {
  RunOptions options;
  std::string out_folder;
  std::string script_path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size() && !args[i + 1].empty();
    if (arg == "--modules" || arg == "--out") {
      if (!has_value) return usage_error(arg + " needs a folder");
      (arg == "--modules" ? options.modules_folder : out_folder) = args[++i];
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--no-snapshots") {
      options.skip_snapshots = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (!script_path.empty()) {
      return usage_error("one script only, not " + script_path + " and " + arg);
    } else {
      script_path = arg;
    }
  }
  if (script_path.empty()) return usage_error("no script given");

  Script script;
  std::string error;
  if (!read_script(script_path, script, error)) return fail(error);
  // Relative paths keep meaning what they meant where gaugehost was started.
  script.folder = absolute_path(script.folder);
  if (!options.modules_folder.empty())
    options.modules_folder = absolute_path(options.modules_folder);
  if (!out_folder.empty() && !enter_folder(out_folder, error)) return fail(error);
  options.snapshot = snapshot_function();
  options.progress_on_terminal = standard_error_is_terminal();
  options.notice = [](const std::string& message) {
    std::fprintf(stderr, "gaugehost: %s\n", printable(message).c_str());
  };

  HostDriver driver;
  if (!run_script(script, driver, options, std::cout, error)) {
    std::cout.flush();
    return fail(error);
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(SIGXFSZ)
  // A file-size limit then refuses the write that would pass it, as a full disk does, instead of
  // ending the process mid-write: the recorder keeps its whole rows and the run goes on.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const std::vector<std::string> command_line = program_arguments(argc, argv);
  const std::vector<std::string> args(command_line.begin() + (command_line.empty() ? 0 : 1),
                                      command_line.end());
#ifdef GAUGEHOST_SERVE
  if (!args.empty() && args[0] == "serve") {
    std::vector<char*> utf8_argv;
    for (const std::string& arg : command_line) utf8_argv.push_back(const_cast<char*>(arg.c_str()));
    utf8_argv.push_back(nullptr);
    return serve::serve_main(static_cast<int>(command_line.size()), utf8_argv.data());
  }
#endif
  if (!args.empty() && args[0] == "chart") {
    return finish(chart_command({args.begin() + 1, args.end()}));
  }
  if (!args.empty() && args[0] == "convert") {
    return finish(convert_command({args.begin() + 1, args.end()}));
  }
  if (!args.empty() && args[0] == "send")
    return finish(send_command({args.begin() + 1, args.end()}));
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      print_help();
      return finish(kDone);
    }
    if (arg == "--version") {
      std::printf("gaugehost %s\nbuild: %s\ncommit: %s\n", GAUGES_VERSION, GAUGES_BUILD,
                  GAUGES_COMMIT);
      return finish(kDone);
    }
    if (arg == "--reference") {
      std::printf("%s\n%s\n%s", command_reference_markdown().c_str(),
                  variable_reference_markdown().c_str(), recording_feed_markdown().c_str());
      return finish(kDone);
    }
  }
  return finish(run_command(args));
}
