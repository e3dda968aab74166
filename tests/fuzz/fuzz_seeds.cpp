// Turns scenario scripts into seed inputs for the fuzzer.
// Usage: fuzz_seeds OUT_FOLDER SCRIPT...

#include <cstdio>
#include <fstream>
#include <sstream>

#include "fuzz_actions.h"
#include "support/module_path.h"

// Loads the modules once and encodes every script against that one flight, writing each result to
// its own seed file; the first failure ends the run with status 1, and seeds already written stay.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_FOLDER SCRIPT...\n");
    return 2;
  }
  const std::string out_folder = argv[1];
  fuzz::Flight flight(module_path(""), true);
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::uint8_t> seed;
    std::string error;
    // A script that cannot be opened leaves error empty, so the message falls back to its path.
    if (!in || !fuzz::encode_scenario(path, text.str(), flight, seed, error)) {
      std::fprintf(stderr, "fuzz_seeds: %s\n", error.empty() ? path.c_str() : error.c_str());
      return 1;
    }
    // With no slash, npos + 1 wraps to 0 and keeps the whole path; "a/b.c.scn" gives "b", cut at
    // the first dot.
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    std::ofstream out(out_folder + "/" + name + ".seed", std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()),
              static_cast<std::streamsize>(seed.size()));
    if (!out) {
      std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s.seed\n", out_folder.c_str(),
                   name.c_str());
      return 1;
    }
  }
  return 0;
}
