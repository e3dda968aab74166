// The newest live sample through the recording feed.

#include "live_flight.h"

namespace gaugehost {

bool LiveFlight::open(const Endpoint& endpoint, const std::vector<std::string>& truth,
                      std::string& error) {
  const std::vector<std::string>& names = live_protocol_columns();
  // Resolving against the protocol's names makes p and q indexes into a live sample.
  feeds_ = resolve_feed(names);
  columns_.clear();
  for (const ResolvedFeed& feed : feeds_) columns_.push_back(feed.target);
  truth_.clear();
  for (const std::string& property : truth) {
    std::size_t column = kNoColumn;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == property) column = i;
    }
    // An unknown name still takes a slot, so truth(i) keeps matching the caller's list.
    truth_.push_back(column);
  }
  return link_.open(endpoint, error);
}

bool LiveFlight::read(TrackRow& row) {
  row.cells.assign(columns_.size(), std::nullopt);
  const std::vector<double>* sample = link_.take_new();
  // No new sample is not the end of the flight: the row goes out with every cell empty.
  if (sample == nullptr) return true;
  for (std::size_t i = 0; i < feeds_.size(); ++i) {
    const ResolvedFeed& feed = feeds_[i];
    row.cells[i] = feed_value(feed, (*sample)[feed.p], feed.q == kNoColumn ? 0 : (*sample)[feed.q]);
  }
  return true;
}

std::optional<double> LiveFlight::truth(std::size_t i) const {
  // Looks at the newest sample without taking it, so read() can still get it.
  if (i >= truth_.size() || truth_[i] == kNoColumn || link_.newest().empty()) return std::nullopt;
  return link_.newest()[truth_[i]];
}

}  // namespace gaugehost
