// The live link as a flight source: each update gives the newest sample that has arrived since
// the one before, through the same feed as a recording, or leaves every value as it was when none
// has. Paced, the source keeps real time itself: the first update comes half an update after the
// first sample, and each next one 1/18 s after the one before, as the simulator's own come; the
// flight ends after a set time or once the sender has been silent for a while.

#pragma once

#include <chrono>

#include "flight_recording.h"
#include "flight_source.h"
#include "live_source.h"

namespace gaugehost {

struct LiveLimits {
  bool paced = true;         // wait for each update's moment (else the caller paces)
  double seconds = 1e300;    // the flight ends after this long from its first update
  double first_wait = 300;   // for the first sample (FlightGear takes a while to start)
  double silence_ends = 10;  // the flight ends when the newest sample is this old
};

class LiveFlight final : public FlightSource {
 public:
  // Listens on the endpoint; truth names properties whose own values truth() gives.
  bool open(const Endpoint& endpoint, const LiveLimits& limits,
            const std::vector<std::string>& truth, std::string& error);
  LiveSource& link() { return link_; }
  const LiveSource& link() const { return link_; }
  // Seconds on the steady clock since the link opened: the clock of the link's times.
  double now() const;

  const std::vector<Target>& columns() const override { return columns_; }
  // A live link has no faults of its own to end on: every bad datagram is counted and skipped.
  const std::string& error() const override { return no_error_; }
  // The property's value in the newest sample; none before the first.
  std::optional<double> truth(std::size_t i) const override;

 private:
  bool read(TrackRow& row) override;
  bool wait_for_first_sample();

  LiveSource link_;
  LiveLimits limits_;
  std::chrono::steady_clock::time_point opened_;
  double start_ = -1;  // of the first update, on the clock of now()
  long long update_ = 0;
  std::vector<ResolvedFeed> feeds_;  // p and q by the protocol's columns
  std::vector<Target> columns_;
  std::vector<std::size_t> truth_;  // the column of each property asked for, or kNoColumn
  std::string no_error_;
};

}  // namespace gaugehost
