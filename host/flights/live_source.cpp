// The live link's checks: each datagram is one sample or is refused whole, and counted either way.

#include "live_source.h"

#include <cmath>

#include "host/scripts/script.h"

namespace gaugehost {

const std::vector<std::string>& live_protocol_columns() {
  // Made at build time from the protocol file's <node> paths, so that the two cannot differ.
  static const std::vector<std::string> columns = {
#include "live_protocol_columns.inc"
  };
  return columns;
}

std::string live_protocol_header() {
  std::string header;
  for (const std::string& column : live_protocol_columns()) {
    header += (header.empty() ? "" : ",") + column;
  }
  return header;
}

bool LiveSource::open(const Endpoint& endpoint, std::string& error) {
  endpoint_ = endpoint;
  buffer_.resize(kLongestDatagram + 1);
  return socket_.open(endpoint, error);
}

void LiveSource::poll(double now) {
  Datagram datagram;
  for (int i = 0; i < kMostPerPoll && socket_.receive(buffer_.data(), buffer_.size(), datagram);
       ++i) {
    // A datagram that fills the buffer is longer than kLongestDatagram.
    take_datagram(buffer_.data(), datagram.size,
                  datagram.truncated || datagram.size > kLongestDatagram, datagram.sender, now);
  }
}

// The cells of one line, each a finite number; counts the reason of a refusal.
bool LiveSource::parse(const char* data, std::size_t size, std::vector<double>& sample) {
  while (size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r')) --size;
  const std::size_t expected = live_protocol_columns().size();
  sample.clear();
  std::size_t start = 0;
  std::string cell;
  bool finite = true;
  for (;;) {
    std::size_t end = start;
    while (end < size && data[end] != ',') ++end;
    if (sample.size() == expected) {
      ++counts_.wrong_columns;
      return false;
    }
    cell.assign(data + start, end - start);
    double value = 0;
    std::string problem;
    if (!parse_number(cell, value, problem)) {
      // A cell too big for a double is a number all the same, and not a finite one; one too
      // close to 0 for a double is refused as scripts and tracks refuse it.
      if (problem.find("out of range") == std::string::npos || std::isfinite(value)) {
        ++counts_.not_a_number;
        return false;
      }
      finite = false;
    }
    finite = finite && std::isfinite(value);
    sample.push_back(value);
    if (end >= size) break;
    start = end + 1;
  }
  if (sample.size() != expected) {
    ++counts_.wrong_columns;
    return false;
  }
  if (!finite) {
    ++counts_.not_finite;
    return false;
  }
  return true;
}

void LiveSource::take_datagram(const char* data, std::size_t size, bool truncated,
                               std::uint64_t sender, double now) {
  ++counts_.received;
  if (truncated) {
    ++counts_.too_long;
    return;
  }
  if (!parse(data, size, scratch_)) return;
  accept(scratch_, sender, now);
}

void LiveSource::accept(std::vector<double>& sample, std::uint64_t sender, double now) {
  const bool first = newest_.empty();
  const bool owner_silent = first || now - newest_arrival_ >= kSilentAfter;
  if (!first && sender != sender_) {
    if (!owner_silent) {
      ++counts_.other_sender;
      return;
    }
    ++counts_.new_senders;
  }
  const bool same_flight = !first && sender == sender_;
  if (same_flight) {
    const double step = sample[0] - newest_[0];
    if (step == 0) {
      ++counts_.repeated;
      return;
    }
    if (step < 0 && -step <= kNewFlightStep) {
      ++counts_.out_of_order;
      return;
    }
    if (step < 0) ++counts_.new_flights;
  }
  if (!newest_used_) ++counts_.dropped;
  ++counts_.accepted;
  newest_.swap(sample);
  newest_used_ = false;
  sender_ = sender;
  newest_arrival_ = now;
  arrivals_.push_back(now);
  while (arrivals_.front() <= now - 1.0) arrivals_.pop_front();
}

const std::vector<double>* LiveSource::take_new() {
  if (newest_used_) return nullptr;
  newest_used_ = true;
  ++counts_.used;
  return &newest_;
}

LiveState LiveSource::state(double now) const {
  if (newest_.empty()) return LiveState::kWaiting;
  return now - newest_arrival_ < kSilentAfter ? LiveState::kLive : LiveState::kSilent;
}

double LiveSource::age(double now) const { return newest_.empty() ? -1 : now - newest_arrival_; }

int LiveSource::samples_per_second(double now) {
  while (!arrivals_.empty() && arrivals_.front() <= now - 1.0) arrivals_.pop_front();
  return static_cast<int>(arrivals_.size());
}

}  // namespace gaugehost
