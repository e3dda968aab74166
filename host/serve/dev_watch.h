// What the developer's tools look at after every update the host thread runs: the values watched
// over time and the breakpoints. The host thread owns it and hands it the session after each
// update; the routes reach it through jobs on the host thread.

#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "breakpoints.h"
#include "json.h"
#include "transport_requests.h"
#include "watched_values.h"

namespace gaugehost::serve {

class Session;

class DevWatch {
 public:
  // The newest breakpoint hits, for the state; numbered from 1 in the order hit.
  static constexpr std::size_t kMostTold = 8;
  struct Told {
    std::uint64_t number = 0;
    int id = 0;
    std::string what;
    std::string where;  // "tick 1234, row 80 of c172p-maneuvers.csv"
  };

  WatchedValues values;
  Breakpoints breakpoints;

  // After an update the transport ran: the watched values' points, and whether a breakpoint
  // was hit (the host then stops its updates). During a scrub nothing is hit: what the host
  // shows is taken as seen.
  bool after_update(Session& session, std::uint64_t update, const ReplayPlace& replay,
                    bool scrubbing);
  // What the host shows now, for breakpoints to compare with from here on.
  void rebase(Session& session, const ReplayPlace& replay);
  Looks looks(Session& session, const ReplayPlace& replay) const;

  Json told_json() const;
  Json breakpoints_json() const;
  // The points of every series after update `after`.
  Json series_json(std::uint64_t after) const;

 private:
  void record(Session& session, std::uint64_t update, const ReplayPlace& replay);

  std::deque<Told> told_;
  std::uint64_t told_count_ = 0;
};

}  // namespace gaugehost::serve
