// A recording's samples as datagrams, paced by their sim times.

#include "live_send.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "host/scripts/script.h"
#include "live_source.h"

namespace gaugehost {

// Turns a recording into one datagram per sample and sends them over UDP, spaced by the sim times
// the samples carry. The header has to be read first: it maps each protocol column to its place in
// the recording, and every later row is checked against the recorded column count and reordered
// through that map. The sending loop owns the socket and the clock, and learns only after it stops
// whether the rows ran out or one was bad.
bool SampleDatagrams::read_header(std::string& error) {
  std::string header;
  if (!lines_.next(header) || !is_recording_header(header)) {
    error = lines_.error().empty() ? lines_.at_line(expected_recording_header()) : lines_.error();
    return false;
  }
  split_cells(header, cells_);
  recorded_columns_ = cells_.size();
  sent_.clear();
  for (const std::string& column : live_protocol_columns()) {
    // A linear search by exact name. If a protocol column stands third in the recording, 2 is
    // stored at that column's place in sent_.
    std::size_t found = 0;
    while (found < cells_.size() && cells_[found] != column) ++found;
    if (found == cells_.size()) {
      error = lines_.at_line("expected a column " + column +
                             ": send sends every column of the live link's protocol "
                             "(scripts/flightgear/flightrec.xml)");
      return false;
    }
    sent_.push_back(found);
  }
  return true;
}

bool SampleDatagrams::next(std::string& datagram, double& sim_time) {
  while (lines_.next(line_)) {
    if (line_.find_first_not_of(" \t\r") == std::string::npos) continue;
    split_cells(line_, cells_);
    // This check has to come before the loop below: the indexes in sent_ are only known to be
    // under recorded_columns_.
    if (cells_.size() != recorded_columns_) {
      return lines_.fail("expected " + std::to_string(recorded_columns_) + " cells, not " +
                         std::to_string(cells_.size()));
    }
    double time = 0;
    std::string problem;
    if (!parse_number(cells_[0], time, problem)) return lines_.fail("column 1: " + problem);
    if (!times_.check(time, cells_[0], problem)) return lines_.fail(problem);
    datagram.clear();
    for (const std::size_t column : sent_) {
      double value = 0;
      // The value is parsed only to be checked; the cell's own text is what goes out, so no digits
      // change. The message counts columns from 1.
      if (!parse_number(cells_[column], value, problem) || !std::isfinite(value)) {
        return lines_.fail("column " + std::to_string(column + 1) + ": " +
                           (problem.empty() ? not_finite_cell(cells_[column]) : problem));
      }
      if (!datagram.empty()) datagram += ',';
      datagram += cells_[column];
    }
    datagram += '\n';
    // The link refuses a longer datagram whole; a sample that long is no sample of the protocol.
    if (datagram.size() > LiveSource::kLongestDatagram) {
      return lines_.fail("expected a sample of at most " +
                         std::to_string(LiveSource::kLongestDatagram) +
                         " bytes as a datagram, not " + std::to_string(datagram.size()));
    }
    // Set only for a good sample. After a fault sim_time is untouched, while datagram may hold
    // part of a row.
    sim_time = time;
    return true;
  }
  return false;
}

bool send_recording(const std::string& path, const Endpoint& to, const SendOptions& options,
                    SendReport& report, std::string& error) {
  LineReader lines;
  if (!lines.open(path, error)) return false;
  SampleDatagrams samples(std::move(lines));
  if (!samples.read_header(error)) return false;
  DatagramSocket socket;
  // From any address and port of this machine, as a simulator sends.
  if (!socket.open(Endpoint{"0.0.0.0", 0}, error)) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::string datagram;
  double time = 0;
  while (samples.next(datagram, time)) {
    // With a first time of 100, from 10 and speed 2, a sample at 130 gives at = 30 and is due 10 s
    // after start. Due times count from start, not from the previous send, so delays do not add
    // up.
    const double at = time - samples.first_time();
    if (at < options.from) continue;
    if (at >= options.to) break;
    // The times are checked, so the wait is finite and within a day's flight at the slowest
    // speed the command line takes.
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>((at - options.from) / options.speed)));
    if (!socket.send(to, datagram.data(), datagram.size(), error)) return false;
    ++report.samples;
    if (options.sent) options.sent(time);
  }
  report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A bad row ends the loop just as the end of the recording does; samples before it have already
  // been sent and counted.
  if (!samples.error().empty()) {
    error = samples.error();
    return false;
  }
  return true;
}

}  // namespace gaugehost
