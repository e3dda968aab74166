// The live link: a running FlightGear's samples, one UDP datagram each, in the project's output
// protocol (scripts/flightgear/flightrec.xml: one comma-separated line of the protocol's columns,
// the same columns, in the same order, as a recording's header names). The link never waits: at
// each host update it reads whatever has arrived, checks it, and keeps the newest good sample,
// which the update then feeds to the gauges as it is (no interpolation between samples: a live
// value is shown as soon as it arrives, never one made up between two).

#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "live_socket.h"

namespace gaugehost {

// The protocol's columns, by property path, in the order a datagram carries them.
const std::vector<std::string>& live_protocol_columns();
// The same as a recording's header row.
std::string live_protocol_header();

// What happened to the datagrams that arrived.
struct LiveCounts {
  long long received = 0;  // datagrams read
  long long accepted = 0;  // good samples taken as the newest
  long long used = 0;      // samples an update fed to the gauges
  long long dropped = 0;   // good samples a newer one replaced before an update used them
  // Refused, by reason:
  long long wrong_columns = 0;  // not the protocol's number of columns
  long long not_a_number = 0;   // a cell that is not a number
  long long not_finite = 0;     // a NaN or an infinity
  long long too_long = 0;       // longer than any sample can be
  long long other_sender = 0;   // from a second sender while the first is live
  long long out_of_order = 0;   // older than the newest sample by its sim time
  long long repeated = 0;       // the same sim time as the newest sample
  // Accepted, but noted:
  long long new_flights = 0;  // the sim time went back by more than a second: a reset
  long long new_senders = 0;  // a sender took over from one that had gone silent

  long long refused() const {
    return wrong_columns + not_a_number + not_finite + too_long + other_sender + out_of_order +
           repeated;
  }
};

enum class LiveState {
  kWaiting,  // nothing has arrived yet
  kLive,     // a sample within the last kSilentAfter seconds
  kSilent,   // samples came, then stopped
};

class LiveSource {
 public:
  // Longest datagram a sample of the protocol can be, with room to spare; anything longer is
  // refused whole.
  static constexpr std::size_t kLongestDatagram = 8192;
  // Most datagrams read in one poll, so that a flood cannot stall an update; the rest wait in
  // the system's buffer for the next.
  static constexpr int kMostPerPoll = 2048;
  // No sample for this long: the link is silent (and another sender may take over).
  static constexpr double kSilentAfter = 1.0;
  // A sim time this far behind the newest is a new flight, not a late datagram.
  static constexpr double kNewFlightStep = 1.0;

  bool open(const Endpoint& endpoint, std::string& error);
  const Endpoint& endpoint() const { return endpoint_; }
  int port() const { return socket_.port(); }

  // Reads what has arrived; now is seconds on a steady clock.
  void poll(double now);
  // Waits up to `seconds` for a datagram (at once if one is waiting); true if one is there.
  bool wait(double seconds) { return socket_.wait(seconds); }
  // Checks one datagram as poll does: for tests and for callers with datagrams of their own.
  void take_datagram(const char* data, std::size_t size, bool truncated, std::uint64_t sender,
                     double now);

  // The newest good sample if no update has used it yet (and marks it used); else null.
  const std::vector<double>* take_new();
  // The newest good sample, used or not; empty before the first.
  const std::vector<double>& newest() const { return newest_; }

  LiveState state(double now) const;
  // Seconds since the newest good sample arrived; negative before the first.
  double age(double now) const;
  // When the newest good sample arrived, on the clock of poll's now; negative before the first.
  double newest_arrival() const { return newest_arrival_; }
  // Good samples that arrived in the last second.
  int samples_per_second(double now);
  const LiveCounts& counts() const { return counts_; }

 private:
  bool parse(const char* data, std::size_t size, std::vector<double>& sample);
  void accept(std::vector<double>& sample, std::uint64_t sender, double now);

  Endpoint endpoint_;
  DatagramSocket socket_;
  std::vector<char> buffer_;
  LiveCounts counts_;
  std::vector<double> newest_;
  std::vector<double> scratch_;
  bool newest_used_ = true;
  std::uint64_t sender_ = 0;
  double newest_arrival_ = -1;
  std::deque<double> arrivals_;  // of the good samples of the last second
};

}  // namespace gaugehost
