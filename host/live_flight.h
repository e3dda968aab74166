// The live link as a flight source: each update gives the newest sample that has arrived since
// the one before, through the same feed as a recording, or leaves every value as it was when none
// has. The caller paces the updates (in real time) and polls the link before each.

#pragma once

#include "flight_recording.h"
#include "flight_source.h"
#include "live_source.h"

namespace gaugehost {

class LiveFlight final : public FlightSource {
 public:
  // Listens on the endpoint; truth names properties whose own values truth() gives.
  bool open(const Endpoint& endpoint, const std::vector<std::string>& truth, std::string& error);
  LiveSource& link() { return link_; }
  const LiveSource& link() const { return link_; }

  const std::vector<Target>& columns() const override { return columns_; }
  // A live link has no faults of its own to end on: every bad datagram is counted and skipped.
  const std::string& error() const override { return no_error_; }
  // The property's value in the newest sample; none before the first.
  std::optional<double> truth(std::size_t i) const override;

 private:
  bool read(TrackRow& row) override;

  LiveSource link_;
  std::vector<ResolvedFeed> feeds_;  // p and q by the protocol's columns
  std::vector<Target> columns_;
  std::vector<std::size_t> truth_;  // the column of each property asked for, or kNoColumn
  std::string no_error_;
};

}  // namespace gaugehost
