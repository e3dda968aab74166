// The newest live sample through the recording feed.

#include "live_flight.h"

#include <thread>

namespace gaugehost {

// Columns are matched to names once here, so each update only indexes. The feeds' p and q, and the
// numbers in truth_, are positions in the protocol's column list, which is also the order of the
// cells in every accepted sample.
bool LiveFlight::open(const Endpoint& endpoint, const LiveLimits& limits,
                      const std::vector<std::string>& truth, std::string& error) {
  limits_ = limits;
  opened_ = std::chrono::steady_clock::now();
  const std::vector<std::string>& names = live_protocol_columns();
  feeds_ = resolve_feed(names);
  columns_.clear();
  for (const ResolvedFeed& feed : feeds_) columns_.push_back(feed.target);
  truth_.clear();
  for (const std::string& property : truth) {
    // A name that matches no column keeps kNoColumn and still takes a place, so that truth(i)
    // answers for the i-th property asked for.
    std::size_t column = kNoColumn;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == property) column = i;
    }
    truth_.push_back(column);
  }
  return link_.open(endpoint, error);
}

double LiveFlight::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
}

namespace {

void sleep_until_second(std::chrono::steady_clock::time_point origin, double seconds) {
  std::this_thread::sleep_until(origin +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(seconds)));
}

}  // namespace

bool LiveFlight::wait_for_first_sample() {
  for (long long tick = 0; link_.newest().empty(); ++tick) {
    // Each tick waits for a moment counted from opened_, not from the last wake, so late wakes do
    // not add up. With a wait of 300 s and 18 updates a second, tick 5400 still polls and tick
    // 5401 gives up.
    const double at = static_cast<double>(tick) / kUpdatesPerSecond;
    if (at > limits_.first_wait) return false;
    sleep_until_second(opened_, at);
    link_.poll(now());
  }
  return true;
}

bool LiveFlight::read(TrackRow& row) {
  if (start_ < 0) {
    if (limits_.paced && !wait_for_first_sample()) return false;
    // The updates keep the samples' pace half an update behind them, so that a sample that
    // comes a little late, as samples over a network do, still makes the update it was sent for.
    start_ = now() + (limits_.paced ? 0.5 / kUpdatesPerSecond : 0);
  }
  // The moment comes from the update's number rather than a running sum, so rounding does not
  // build up: update 36 is due 2 s after start_.
  const double moment = static_cast<double>(update_) / kUpdatesPerSecond;
  if (moment >= limits_.seconds) return false;
  if (limits_.paced) sleep_until_second(opened_, start_ + moment);
  const double at = now();
  link_.poll(at);
  // Before the first sample the age is -1, so an unpaced flight is not ended here while it waits
  // for one.
  if (link_.age(at) >= limits_.silence_ends) return false;
  ++update_;
  row.cells.assign(columns_.size(), std::nullopt);
  const std::vector<double>* sample = link_.take_new();
  // No new sample is still an update: every cell stays empty, and the caller goes on.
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
