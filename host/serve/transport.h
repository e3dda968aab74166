// What feeds the workbench's updates: a chosen track, row by row, or the live link's newest
// sample. The transport holds the chosen track and where its replay stands, takes it back to
// its start, and turns the live link on and off; the host thread paces the updates and asks it
// before each for what to apply. Host thread only.

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/host_driver.h"

namespace gaugehost {
class LiveFlight;  // host/flights/live_flight.h
struct Track;       // host/flights/track.h
}  // namespace gaugehost

namespace gaugehost::serve {

class ModuleFiles;
class Tracks;

// Where a replay stands: the track chosen (0 for none), the rows applied, the rows it has.
struct ReplayPlace {
  int track = 0;
  std::size_t row = 0;
  std::size_t rows = 0;
};

// The live link as the page shows it.
struct LiveStatus {
  std::string state;  // "waiting", "live" or "silent"
  std::string address;
  int port = 0;
  double age = -1;  // seconds since the newest sample arrived; negative before the first
  int samples_per_second = 0;
  long long received = 0;  // datagrams
  long long shown = 0;     // samples an update fed to the gauges
  long long replaced = 0;  // samples a newer one replaced before an update used them
  long long new_flights = 0;
  long long new_senders = 0;
  // Datagrams refused, by reason, in a fixed order: wrong columns, not a number, not finite,
  // too long, second sender, out of order, repeated.
  std::vector<std::pair<std::string, long long>> refused;
};

class Transport {
 public:
  // `tell` takes what went wrong on the way back to a replay's start.
  Transport(HostDriver& host, ModuleFiles& modules, const Tracks& tracks,
            std::function<void(const std::string&)> tell);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // ---- A track's replay ----
  // Chooses a track: the live link stops and the replay stands at the track's start (see
  // back_to_start), at tick 0 as a script's replay of a freshly loaded module starts.
  bool choose(int id);
  // Lets the host run on without the track.
  void release();
  int chosen() const { return place_.track; }
  ReplayPlace place() const { return place_; }
  // The modules keep what earlier updates showed them (corvane's rates compare samples half a
  // second apart, by the tick), and the host cannot set that back; so a replay starts, and
  // starts again to go back, as a replay of the track does: with the modules loaded afresh
  // (which ends a recording), and the tick and the track's columns as they were when it was
  // chosen. Every run from there through the same rows gives the same gauges.
  void back_to_start();

  // What the next update is fed.
  enum class Fed { kNothing, kRow, kLastRow, kSample };
  // Applies the chosen track's next row or, without one, the live link's newest sample.
  Fed feed();

  // ---- The live link: a simulator's samples on a UDP port ----
  // Listens on "[ADDR:]PORT" (127.0.0.1 unless ADDR is given), in place of any link before; the
  // track chosen is released.
  bool start_live(const std::string& endpoint, std::string& error);
  void stop_live();
  bool live_on() const { return live_ != nullptr; }
  // Reads what has arrived without applying it, so that the link's counts go on while the host
  // is paused; true if a datagram came.
  bool poll_live();
  // Reads what has arrived and applies the newest sample, if no update has had it yet, as a
  // track's row is applied; true if it applied one.
  bool apply_live();
  std::optional<LiveStatus> live_status();

 private:
  HostDriver& host_;
  ModuleFiles& modules_;
  const Tracks& tracks_;
  std::function<void(const std::string&)> tell_;
  ReplayPlace place_;
  std::shared_ptr<const Track> track_;  // the chosen track's rows
  // The value each of the chosen track's columns held when it was chosen.
  std::vector<double> start_values_;
  std::unique_ptr<LiveFlight> live_;
};

}  // namespace gaugehost::serve
