// libFuzzer target: scenario scripts. Any bytes are read as a script; a script that parses runs
// against a stand-in host that does nothing, through every command function (ramps, words,
// numbers), so that no input reaches undefined behaviour on the way from text to host values.

#include <cstdint>
#include <string>

#include "host/runner/script_runner.h"
#include "host/scripts/script.h"

namespace {

// Takes every action and keeps nothing; loads always succeed, with no gauges.
class NullHost : public gaugehost::ScriptHost {
 public:
  bool load(const std::string& path, std::string& name, std::string&) override {
    name = path;
    return true;
  }
  void unload(const std::string&) override {}
  std::vector<std::string> modules() const override { return {}; }
  std::vector<std::string> gauges_of(const std::string&) const override { return {}; }
  void supply_data_block(bool) override {}
  void install(const gaugehost::GaugeId&) override {}
  void kill(const gaugehost::GaugeId&) override {}
  bool installed(const gaugehost::GaugeId&) const override { return true; }
  void put(const gaugehost::Target&, FLOAT64) override {}
  void update() override {}
  void click(const gaugehost::GaugeId&, int, int) override {}
  void print(const std::string&) override {}
  std::string dump(const gaugehost::GaugeId&) override { return ""; }
  bool snapshot(const gaugehost::GaugeId&, const std::string&, const gaugehost::DrawSize&,
                std::string&) override {
    return true;
  }
  bool set_locale(const std::string&, std::string&) override { return true; }
  // A live link waits on the network, which no input here can send on: the command's arguments
  // are checked, as before a run, and nothing waits.
  bool is_check() const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  gaugehost::Script script;
  std::string error;
  if (!gaugehost::parse_script("fuzz.scn", text, script, error)) return 0;
  // A replay reads a file the script names, which a fuzzed name could make a device that never
  // ends: such scripts are parsed only.
  for (const gaugehost::Command& c : script.commands) {
    if (std::string(c.row->name) == "replay") return 0;
  }
  NullHost host;
  gaugehost::RunOptions options;
  gaugehost::ScriptRun run(script, host, options, 0);
  run.run();
  return 0;
}
