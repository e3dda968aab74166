// libFuzzer target: the live link's datagrams. Any bytes are cut into datagrams (at NUL bytes),
// each taken as it arrives from one of two senders at moments the bytes choose: every datagram is
// counted exactly once, as a sample or as a refusal, and the newest sample is always a whole
// sample of finite numbers.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/flights/live_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gaugehost::LiveSource live;
  const char* text = reinterpret_cast<const char*>(data);
  double now = 0;
  long long datagrams = 0;
  std::size_t start = 0;
  while (start <= size) {
    const void* nul = start < size ? std::memchr(text + start, '\0', size - start) : nullptr;
    const std::size_t end = nul ? static_cast<const char*>(nul) - text : size;
    // The first byte of a datagram moves the clock and picks the sender.
    const unsigned char lead = end > start ? static_cast<unsigned char>(text[start]) : 0;
    now += (lead & 0x0F) * 0.1;
    live.take_datagram(text + start, end - start, lead == 0xFF, (lead >> 4) & 1, now);
    ++datagrams;
    const gaugehost::LiveCounts& n = live.counts();
    if (n.received != datagrams || n.accepted + n.refused() != n.received) std::abort();
    if (!live.newest().empty()) {
      if (live.newest().size() != gaugehost::live_protocol_columns().size()) std::abort();
      for (double v : live.newest()) {
        if (!std::isfinite(v)) std::abort();
      }
    }
    live.take_new();
    start = end + 1;
  }
  return 0;
}
