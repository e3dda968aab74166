// libFuzzer target: recordings as gaugehost send reads them. Any bytes are read as a recording;
// every datagram made of it is a sample the live link takes (its columns, each a finite number,
// in the protocol's order), at a sim time later than the one before and within a day of the
// first, so that no recording makes send wait without end.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/flights/flight_source.h"
#include "host/flights/live_send.h"
#include "host/flights/live_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gaugehost::LineReader lines;
  lines.open_text("fuzz.csv", std::string(reinterpret_cast<const char*>(data), size));
  gaugehost::SampleDatagrams samples(std::move(lines));
  std::string error;
  if (!samples.read_header(error)) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  gaugehost::LiveSource link;
  std::string datagram;
  double time = 0;
  double before = -INFINITY;
  long long sent = 0;
  while (samples.next(datagram, time)) {
    if (!(time > before) || !std::isfinite(time)) std::abort();
    if (time - samples.first_time() > 24.0 * 3600) std::abort();
    before = time;
    link.take_datagram(datagram.data(), datagram.size(),
                       datagram.size() > gaugehost::LiveSource::kLongestDatagram, 1,
                       static_cast<double>(sent) / 18);
    ++sent;
    if (link.counts().accepted != sent) std::abort();  // the link refused what send sends
    if (link.newest()[0] != time) std::abort();
  }
  return 0;
}
