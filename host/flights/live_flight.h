// The live link as a flight source: each update gives the newest sample that has arrived since
// the one before, through the same feed as a recording, or leaves every value as it was when none
// has. Paced, the source keeps real time itself: the first update comes half an update after the
// first sample, and each next one about 1/18 s after the one before, moved a little each time
// to stay half an update behind the samples as they arrive (UpdateGrid); the flight ends after a
// set time or once the sender has been silent for a while.

#pragma once

#include <chrono>
#include <memory>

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

// When the updates of a paced live flight come: half an update behind the samples, so that a
// sample that comes a little late, as samples over a network do, still makes the update it was
// sent for, and one a little early is not replaced by the next before an update shows it. A
// sender's samples come at a pace of their own, with a phase that jitters and drifts: the grid
// follows the mean phase of the recent samples, moving each update by at most an eighth of an
// update, so that no update is skipped or doubled.
class UpdateGrid {
 public:
  // How much of the phase error an update corrects, and the most it moves an update.
  static constexpr double kGain = 0.1;
  static constexpr double kMostStep = 1.0 / (8 * kUpdatesPerSecond);
  // How much each sample counts in the mean phase: about the last second's samples.
  static constexpr double kWeight = 1.0 / kUpdatesPerSecond;

  // The first update, half an update after the first sample's arrival.
  void start(double arrival);
  bool started() const { return started_; }
  // A good sample arrived (seconds on the flight's clock).
  void sample_arrived(double arrival);
  // The moment of the next update.
  double next() const { return next_; }
  // The next update was made: on to the one after.
  void advance();

 private:
  bool started_ = false;
  double next_ = 0;
  // The mean of the recent samples' phase errors as a point on the unit circle (an update's time
  // once round), so that errors of almost half an update either way average as the same one.
  double mean_x_ = 1;
  double mean_y_ = 0;
};

// The time and the waits of a live flight: the steady clock and the link's own socket, or a
// test's clock with datagrams of its own, so that the pacing is tried at any moment exactly.
class LiveClock {
 public:
  virtual ~LiveClock() = default;
  // Seconds since the link opened.
  virtual double now() = 0;
  // Returns once now() has reached until, or sooner once a datagram is there to read (at once if
  // one is waiting).
  virtual void wait(double until) = 0;
  // Reads what has arrived into the link, at now().
  virtual void poll(LiveSource& link) = 0;
};

class LiveFlight final : public FlightSource {
 public:
  // Listens on the endpoint; truth names properties whose own values truth() gives. The clock is
  // the steady clock and the link's socket unless one is given, which must outlive the flight.
  bool open(const Endpoint& endpoint, const LiveLimits& limits,
            const std::vector<std::string>& truth, std::string& error, LiveClock* clock = nullptr);
  LiveSource& link() { return link_; }
  const LiveSource& link() const { return link_; }
  // Seconds since the link opened: the clock of the link's times.
  double now() const;

  const std::vector<Target>& columns() const override { return columns_; }
  // A live link has no faults of its own to end on: every bad datagram is counted and skipped.
  const std::string& error() const override { return no_error_; }
  // The property's value in the newest sample; none before the first.
  std::optional<double> truth(std::size_t i) const override;

 private:
  bool read(TrackRow& row) override;
  bool wait_for_first_sample();
  // Waits until the moment, reading each datagram as it arrives.
  void wait_until(double moment);
  void poll();

  LiveSource link_;
  LiveLimits limits_;
  std::unique_ptr<LiveClock> own_clock_;
  LiveClock* clock_ = nullptr;
  UpdateGrid grid_;
  long long update_ = 0;
  std::vector<ResolvedFeed> feeds_;  // p and q by the protocol's columns
  std::vector<Target> columns_;
  std::vector<std::size_t> truth_;  // the column of each property asked for, or kNoColumn
  std::string no_error_;
};

}  // namespace gaugehost
