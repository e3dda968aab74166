// libFuzzer harness: every gauge of the three modules, driven through the host core by a byte
// stream of host actions (see fuzz_actions.h). After every action the text buffers' guard bytes
// must be intact, every text must end within its count, and every line of data_log.txt written
// so far must be one of the log's fixed lines or a row of 17 numeric fields.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_actions.h"
#include "support/module_path.h"

namespace {

std::string module_folder;
unsigned long long total_actions = 0;
unsigned long long total_inputs = 0;

void report() {
  std::fprintf(stderr, "fuzz: %llu actions in %llu inputs\n", total_actions, total_inputs);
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
  // The recorder writes into the current folder: give it one of its own.
  char folder[] = "/tmp/gauges-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
    std::perror("fuzz: cannot make a working folder");
    std::abort();
  }
  std::atexit(report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
