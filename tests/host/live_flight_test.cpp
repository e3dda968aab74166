// The live link's pace, on a clock of the test's own: the updates keep half an update behind the
// samples however the first one falls between the link's moments, follow a sender whose samples
// jitter and whose clock drifts, never skip or double an update, and end when they should.

#include "host/flights/live_flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace gaugehost {
namespace {

constexpr double kUpdate = 1.0 / kUpdatesPerSecond;

// A datagram of the protocol at a sim time: every other column 1.
std::string sample_at(double time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", time);
  std::string line = text;
  for (std::size_t i = 1; i < live_protocol_columns().size(); ++i) line += ",1";
  return line + "\n";
}

// The link's clock and socket as the test makes them: time moves only when the flight waits, and
// each datagram arrives at the moment the test gave it.
class SimulatedLink final : public LiveClock {
 public:
  struct Arrival {
    double at;
    std::string datagram;
  };
  explicit SimulatedLink(std::vector<Arrival> arrivals) {
    std::sort(arrivals.begin(), arrivals.end(),
              [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    arrivals_.assign(arrivals.begin(), arrivals.end());
  }

  double now() override { return now_; }
  void wait(double until) override {
    const double next = arrivals_.empty() ? until : std::min(until, arrivals_.front().at);
    now_ = std::max(now_, next);
  }
  void poll(LiveSource& link) override {
    while (!arrivals_.empty() && arrivals_.front().at <= now_) {
      const std::string& d = arrivals_.front().datagram;
      link.take_datagram(d.data(), d.size(), false, 1, now_);
      arrivals_.pop_front();
    }
  }

 private:
  std::deque<Arrival> arrivals_;
  double now_ = 0;
};

// A sender of `count` samples at `rate` a second by its own clock, the first arriving at
// `first`; each arrival later by late(n) seconds.
template <typename Late>
std::vector<SimulatedLink::Arrival> sender(int count, double first, double rate, Late late) {
  std::vector<SimulatedLink::Arrival> arrivals;
  for (int n = 0; n < count; ++n) {
    arrivals.push_back({first + n / rate + late(n), sample_at(100 + n / rate)});
  }
  return arrivals;
}

// What a paced flight of `seconds` made of the arrivals: its updates' moments and the counts.
struct Flown {
  std::vector<double> moments;
  LiveCounts counts;
  double ended_at = 0;
};

Flown fly(std::vector<SimulatedLink::Arrival> arrivals, double seconds) {
  SimulatedLink link(std::move(arrivals));
  LiveFlight flight;
  LiveLimits limits;
  limits.seconds = seconds;
  std::string error;
  EXPECT_TRUE(flight.open(Endpoint{}, limits, {}, error, &link)) << error;
  Flown run;
  TrackRow row;
  while (flight.next(row)) run.moments.push_back(link.now());
  run.counts = flight.link().counts();
  run.ended_at = link.now();
  return run;
}

// Every update 1/18 s after the one before, give or take what following the senders' phase
// moves it by: never one skipped, never two at once.
void expect_even_updates(const Flown& run, const std::string& what) {
  for (std::size_t i = 1; i < run.moments.size(); ++i) {
    const double step = run.moments[i] - run.moments[i - 1];
    ASSERT_GE(step, kUpdate * 7 / 8) << what << ": update " << i;
    ASSERT_LE(step, kUpdate * 9 / 8) << what << ": update " << i;
  }
}

// A sender at exactly 18 a second whose odd samples come 12 ms late, its first datagram at every
// millisecond of an update's time after the link opens: each sample makes the update it was sent
// for, and none is replaced unseen.
TEST(LiveFlight, EverySampleIsShownWhereverTheFirstFalls) {
  const int samples = 109;
  std::string replaced;  // by phase, where any was
  for (int phase = 0; phase < 56; ++phase) {
    const std::string what = "first datagram " + std::to_string(phase) + " ms in";
    const Flown run = fly(sender(samples, 1.0 + phase / 1000.0, kUpdatesPerSecond,
                                 [](int n) { return n % 2 ? 0.012 : 0.0; }),
                          samples * kUpdate);
    EXPECT_EQ(run.moments.size(), static_cast<std::size_t>(samples)) << what;
    if (run.counts.dropped != 0 || run.counts.used != samples) {
      replaced += " " + std::to_string(phase) + " ms: " + std::to_string(run.counts.dropped);
    }
    expect_even_updates(run, what);
  }
  EXPECT_EQ(replaced, "") << "samples replaced before an update showed them, by the first "
                             "datagram's time after the link opened";
}

// A sender whose clock runs fast or slow by half a percent, with a random jitter of up to 8 ms:
// the updates follow its pace, so that over half a minute hardly a sample is replaced unseen.
TEST(LiveFlight, TheUpdatesFollowASenderThatDriftsAndJitters) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(0, 0.008);
  for (const double rate : {18 * 1.005, 18 * 0.995}) {
    for (int phase = 0; phase < 56; phase += 5) {
      const std::string what =
          "rate " + std::to_string(rate) + ", first datagram " + std::to_string(phase) + " ms in";
      const int samples = static_cast<int>(30 * rate);
      const Flown run =
          fly(sender(samples, 2.0 + phase / 1000.0, rate, [&](int) { return jitter(random); }), 30);
      EXPECT_LE(run.counts.dropped, 1) << what;
      expect_even_updates(run, what);
      if (HasFailure()) return;
    }
  }
}

// A simulator sends its first samples while it loads, in bursts and gaps, then steadily at its
// own phase: the grid set by the first ones moves to where the steady ones come, and from then
// on no sample is replaced unseen.
TEST(LiveFlight, TheGridMovesFromTheFirstSamplesToTheSteadyOnes) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> moment(0, 2);
  std::uniform_real_distribution<double> jitter(0, 0.006);
  for (int phase = 0; phase < 56; phase += 4) {
    std::vector<SimulatedLink::Arrival> arrivals;
    std::vector<double> loading(30);
    for (double& at : loading) at = 1 + moment(random);
    std::sort(loading.begin(), loading.end());
    for (std::size_t i = 0; i < loading.size(); ++i) {
      arrivals.push_back({loading[i], sample_at(10 + i * 0.01)});
    }
    const double steady = 3.0 + phase / 1000.0;
    for (int n = 0; n < 18 * 30; ++n) {
      arrivals.push_back({steady + n * kUpdate + jitter(random), sample_at(20 + n * kUpdate)});
    }
    SimulatedLink link(std::move(arrivals));
    LiveFlight flight;
    LiveLimits limits;
    limits.seconds = 31;
    std::string error;
    ASSERT_TRUE(flight.open(Endpoint{}, limits, {}, error, &link)) << error;
    TrackRow row;
    long long dropped_when_settled = -1;
    while (flight.next(row)) {
      if (dropped_when_settled < 0 && link.now() >= steady + 5) {
        dropped_when_settled = flight.link().counts().dropped;
      }
    }
    EXPECT_EQ(flight.link().counts().dropped, dropped_when_settled)
        << "steady samples from " << steady << " s";
  }
}

// `for S` is 18 updates a second of it, not one more; and it bounds the wait for the first
// sample too, so that a link that never hears from its sender ends when it was told to.
TEST(LiveFlight, ForSecondsEndsTheFlightAndTheWaitForItsFirstSample) {
  const Flown heard = fly(sender(200, 0.5, kUpdatesPerSecond, [](int) { return 0.0; }), 2);
  EXPECT_EQ(heard.moments.size(), 36u);
  const Flown silent = fly({}, 2);
  EXPECT_TRUE(silent.moments.empty());
  EXPECT_LE(silent.ended_at, 2.0 + kUpdate);
  EXPECT_EQ(silent.counts.received, 0);
}

}  // namespace
}  // namespace gaugehost
