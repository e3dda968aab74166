// Playing a recorded flight into a live link, as FlightGear sends it: each sample of the
// recording as one datagram, at the moments its sim times give. To try the live link (or a panel
// on a second screen) without FlightGear, and for the tests of the link.

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "flight_recording.h"
#include "host/base/files.h"
#include "live_socket.h"

namespace gaugehost {

struct SendOptions {
  double from = 0;    // seconds of the recording, from its first sample
  double to = 1e300;  // seconds of the recording to stop before
  double speed = 1;   // 1: real time
  // Told the sim time of each sample right after it is sent (for measuring the link).
  std::function<void(double sim_time)> sent;
};

struct SendReport {
  long long samples = 0;
  double seconds = 0;  // of real time taken
};

// A recording read as the datagrams of the live link's protocol: the header read as a replay
// reads it, and each sample checked as a replay checks it (its cells, its sim time), then made a
// datagram of the protocol's columns in the protocol's order, each cell as written, whatever the
// order of the recording's columns. A recording without every column of the protocol is refused.
class SampleDatagrams {
 public:
  // The recording in lines, whose header row is the next line to read.
  explicit SampleDatagrams(LineReader lines) : lines_(std::move(lines)) {}
  // Reads the header row; false with "PATH:1: expected ...".
  bool read_header(std::string& error);
  // The next sample's datagram and its sim time; false at the end, or at a fault, which error()
  // tells as "PATH:LINE: ...".
  bool next(std::string& datagram, double& sim_time);
  // The first sample's sim time, once it was read.
  double first_time() const { return times_.first(); }
  const std::string& error() const { return lines_.error(); }

 private:
  LineReader lines_;
  std::size_t recorded_columns_ = 0;
  std::vector<std::size_t> sent_;  // the recording's column of each of the protocol's
  std::vector<std::string_view> cells_;
  std::string line_;
  SampleTimes times_;
};

// Sends the samples of a recording (after its header row) to the endpoint; false with a reason
// ("PATH:LINE: ..." for a bad line).
bool send_recording(const std::string& path, const Endpoint& to, const SendOptions& options,
                    SendReport& report, std::string& error);

}  // namespace gaugehost
