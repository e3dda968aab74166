// The modules' own limit of a replay: the replay of a scenario script with its flight already
// read, so that only what no replay can do without is timed: each row's values set in the host
// and the update cycle, which runs the gauges' update callbacks. Beside the time gaugehost takes
// for the same script, it tells what reading the flight costs.
//
//   replay_limit MODULES SCRIPT
//
// SCRIPT may load modules (from MODULES), open gauges, click them and replay one flight, from its
// start to a time (the bench's scripts); the gauges run in the folder it is started in, where
// corvane writes its data log. The flight is read ahead in blocks of rows, between the timed
// stretches. Prints the updates and the seconds they took.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/base/files.h"
#include "host/core/host_driver.h"
#include "host/flights/flight_source.h"
#include "host/scripts/script.h"

namespace {

using gaugehost::Command;

struct Limit {
  long long updates = 0;
  double seconds = 0;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "replay_limit: %s\n", message.c_str());
  return 1;
}

// The gauge of that name in the loaded modules, installed.
gaugehost::Gauge* open_gauge(gaugehost::HostDriver& driver, const std::string& name) {
  for (const auto& module : driver.modules()) {
    gaugehost::Gauge* gauge = driver.find({module->name, name});
    if (gauge == nullptr) continue;
    driver.install(*gauge);
    return gauge;
  }
  return nullptr;
}

// Updates from the flight until `last` (in updates), the rows read ahead between the timings.
bool replay(gaugehost::HostDriver& driver, const std::string& path, double last, Limit& limit,
            std::string& error) {
  const std::unique_ptr<gaugehost::FlightSource> flight = gaugehost::open_flight(path, error);
  if (flight == nullptr) return false;
  constexpr std::size_t kRowsAhead = 1 << 15;
  std::vector<gaugehost::TrackRow> rows(kRowsAhead);
  bool more = true;
  while (more) {
    std::size_t read = 0;
    while (read < kRowsAhead && static_cast<double>(limit.updates + read) < last &&
           (more = flight->next(rows[read]))) {
      ++read;
    }
    more = more && read == kRowsAhead;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < read; ++r) {
      driver.put_row(flight->columns(), rows[r]);
      driver.update();
    }
    limit.seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    limit.updates += static_cast<long long>(read);
  }
  error = flight->error();
  return error.empty();
}

// Runs one command of the script; false with a message.
bool run(const Command& c, const gaugehost::Script& script, const std::string& modules,
         gaugehost::HostDriver& driver, gaugehost::Gauge*& current, Limit& limit,
         std::string& error) {
  const std::string name = c.row->name;
  if (name == "load") {
    return driver.load(gaugehost::join_path(modules, c.arg(0).text), error) != nullptr;
  }
  if (name == "gauge") {
    current = open_gauge(driver, c.arg(0).text);
    if (current == nullptr) error = "no gauge " + c.arg(0).text;
    return current != nullptr;
  }
  if (name == "click" && current != nullptr) {
    driver.click(*current, static_cast<int>(c.arg(0).whole), static_cast<int>(c.arg(1).whole));
    return true;
  }
  if (name == "replay" && !c.arg(1).given) {
    const double last = c.arg(2).given ? c.arg(2).number * kUpdatesPerSecond : INFINITY;
    return replay(driver, gaugehost::join_path(script.folder, c.arg(0).text), last, limit, error);
  }
  error = "line " + std::to_string(c.line) + ": " + name + " is not a command this bench runs";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: replay_limit MODULES SCRIPT");
  gaugehost::Script script;
  std::string error;
  if (!gaugehost::read_script(argv[2], script, error)) return fail(error);
  gaugehost::HostDriver driver;
  gaugehost::Gauge* current = nullptr;
  Limit limit;
  for (const Command& c : script.commands) {
    if (!run(c, script, argv[1], driver, current, limit, error)) return fail(error);
  }
  std::printf("%lld updates in %.3f s\n", limit.updates, limit.seconds);
  return 0;
}
