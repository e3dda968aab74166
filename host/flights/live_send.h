// Playing a recorded flight into a live link, as FlightGear sends it: each sample of the
// recording as one datagram, at the moments its sim times give. To try the live link (or a panel
// on a second screen) without FlightGear, and for the tests of the link.

#pragma once

#include <functional>
#include <string>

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

// Sends the samples of a recording (after its header row) to the endpoint; false with a reason
// ("PATH:LINE: ..." for a bad line).
bool send_recording(const std::string& path, const Endpoint& to, const SendOptions& options,
                    SendReport& report, std::string& error);

}  // namespace gaugehost
