// libFuzzer harness: every gauge of the three modules, driven through the host core by a byte
// stream of host actions (see fuzz_actions.h). After every action the text buffers' guard bytes
// must be intact, every text must end within its count, and every line of data_log.txt written
// so far must be one of the log's fixed lines or a row of 17 numeric fields.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_actions.h"
#include "support/module_path.h"

namespace {

std::string module_folder;
unsigned long long total_actions = 0;
unsigned long long total_inputs = 0;

std::string own_folder;

void report() {
  if (!own_folder.empty()) {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(own_folder, ignored);
  }
  if (total_inputs > 0) {
    std::fprintf(stderr, "fuzz: %llu actions in %llu inputs\n", total_actions, total_inputs);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  module_folder = module_path("");
  // The fuzz build keeps closed modules mapped, for their coverage counters; their state then
  // carries from one input to the next, as in a simulator that reloads a module it never unmapped.
  // A locale with a decimal comma, drawn by the build beside the modules, for the locale action.
  const std::string locales = module_folder + "locale";
  struct stat info;
  if (getenv("LOCPATH") == nullptr && stat(locales.c_str(), &info) == 0) {
    setenv("LOCPATH", locales.c_str(), 1);
  }
  std::atexit(report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The recorder writes into the current folder: each fuzzing process gets one of its own, made
  // with its first input (a process that only starts others, with -jobs, makes none, and its
  // workers' logs stay where it was started).
  static const bool in_own_folder = [] {
    char folder[] = "/tmp/gauges-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
      std::perror("fuzz: cannot make a working folder");
      std::abort();
    }
    own_folder = folder;
    return true;
  }();
  (void)in_own_folder;
  if (size == 0) return 0;
  std::string problem;
  {
    fuzz::Flight flight(module_folder, (data[0] & 1) != 0);
    problem = flight.run(data + 1, size - 1);
    total_actions += flight.actions();
  }
  ++total_inputs;
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
