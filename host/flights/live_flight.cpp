// The newest live sample through the recording feed.

#include "live_flight.h"

#include <algorithm>
#include <cmath>

namespace gaugehost {

namespace {

constexpr double kUpdate = 1.0 / kUpdatesPerSecond;
constexpr double kTurn = 6.283185307179586;  // an update's time as an angle

// The steady clock, from the moment the link opened, and the link's own socket.
class SteadyClock final : public LiveClock {
 public:
  explicit SteadyClock(LiveSource& link) : link_(link) {}
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
  }
  void wait(double until) override { link_.wait(until - now()); }
  void poll(LiveSource& link) override { link.poll(now()); }

 private:
  LiveSource& link_;
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
};

}  // namespace

void UpdateGrid::start(double arrival) {
  started_ = true;
  next_ = arrival + kUpdate / 2;
  mean_x_ = 1;
  mean_y_ = 0;
}

void UpdateGrid::sample_arrived(double arrival) {
  if (!started_) return start(arrival);
  // How much longer than half an update the sample has until the next update, as an angle: 0
  // on the mark, either way round up to half an update off it.
  const double error = (next_ - arrival) / kUpdate - 0.5;
  const double angle = kTurn * (error - std::floor(error + 0.5));
  mean_x_ += kWeight * (std::cos(angle) - mean_x_);
  mean_y_ += kWeight * (std::sin(angle) - mean_y_);
}

void UpdateGrid::advance() {
  // The mean error, weighed by how well the samples agree on it: samples spread all round the
  // update's time (a sender at another rate) say nothing of where to go.
  const double agreement = std::hypot(mean_x_, mean_y_);
  const double error = std::atan2(mean_y_, mean_x_) / kTurn * kUpdate;
  const double step = std::clamp(-kGain * agreement * error, -kMostStep, kMostStep);
  next_ += kUpdate + step;
  // The samples already counted are that much nearer the next update now.
  const double turn = kTurn * step / kUpdate;
  const double x = mean_x_ * std::cos(turn) - mean_y_ * std::sin(turn);
  mean_y_ = mean_x_ * std::sin(turn) + mean_y_ * std::cos(turn);
  mean_x_ = x;
}

bool LiveFlight::open(const Endpoint& endpoint, const LiveLimits& limits,
                      const std::vector<std::string>& truth, std::string& error, LiveClock* clock) {
  limits_ = limits;
  if (clock == nullptr) {
    own_clock_ = std::make_unique<SteadyClock>(link_);
    clock = own_clock_.get();
  }
  clock_ = clock;
  const std::vector<std::string>& names = live_protocol_columns();
  feeds_ = resolve_feed(names);
  columns_.clear();
  for (const ResolvedFeed& feed : feeds_) columns_.push_back(feed.target);
  truth_.clear();
  for (const std::string& property : truth) {
    std::size_t column = kNoColumn;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == property) column = i;
    }
    truth_.push_back(column);
  }
  return link_.open(endpoint, error);
}

double LiveFlight::now() const { return clock_->now(); }

void LiveFlight::poll() {
  const long long before = link_.counts().accepted;
  clock_->poll(link_);
  if (link_.counts().accepted != before) grid_.sample_arrived(link_.newest_arrival());
}

void LiveFlight::wait_until(double moment) {
  while (now() < moment) {
    clock_->wait(moment);
    poll();
  }
}

// The wait for the first sample ends after first_wait, or after the flight's own time if that
// is shorter: a flight of a second that never hears from its sender is over in a second.
bool LiveFlight::wait_for_first_sample() {
  const double deadline = std::min(limits_.first_wait, limits_.seconds);
  while (link_.newest().empty()) {
    if (now() >= deadline) return false;
    clock_->wait(deadline);
    poll();
  }
  return true;
}

bool LiveFlight::read(TrackRow& row) {
  if (static_cast<double>(update_) / kUpdatesPerSecond >= limits_.seconds) return false;
  if (limits_.paced) {
    if (!grid_.started() && !wait_for_first_sample()) return false;
    wait_until(grid_.next());
  }
  poll();
  if (link_.age(now()) >= limits_.silence_ends) return false;
  ++update_;
  if (limits_.paced) grid_.advance();
  row.cells.assign(columns_.size(), std::nullopt);
  const std::vector<double>* sample = link_.take_new();
  if (sample == nullptr) return true;
  for (std::size_t i = 0; i < feeds_.size(); ++i) {
    const ResolvedFeed& feed = feeds_[i];
    row.cells[i] = feed_value(feed, (*sample)[feed.p], feed.q == kNoColumn ? 0 : (*sample)[feed.q]);
  }
  return true;
}

std::optional<double> LiveFlight::truth(std::size_t i) const {
  if (i >= truth_.size() || truth_[i] == kNoColumn || link_.newest().empty()) return std::nullopt;
  return link_.newest()[truth_[i]];
}

}  // namespace gaugehost
