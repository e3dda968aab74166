// A recording's samples as datagrams, paced by their sim times.

#include "live_send.h"

#include <chrono>
#include <thread>

#include "host/base/files.h"
#include "host/scripts/script.h"
#include "live_source.h"

namespace gaugehost {

bool send_recording(const std::string& path, const Endpoint& to, const SendOptions& options,
                    SendReport& report, std::string& error) {
  LineReader lines;
  if (!lines.open(path, error)) return false;
  std::string line;
  // The name must stand at the very start of the row with its comma, so a longer name that merely
  // begins the same way does not pass.
  if (!lines.next(line) || line.rfind(live_protocol_columns().front() + ",", 0) != 0) {
    // An empty reader error means the row was read but is wrong, or the recording has none;
    // otherwise the reader's own reason is kept.
    error = lines.error().empty()
                ? lines.at_line("expected a recording's header row, whose first column is " +
                                live_protocol_columns().front())
                : lines.error();
    return false;
  }
  DatagramSocket socket;
  // From any address and port of this machine, as a simulator sends.
  if (!socket.open(Endpoint{"0.0.0.0", 0}, error)) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  double first = 0;
  bool started = false;
  while (lines.next(line)) {
    double time = 0;
    std::string problem;
    if (!parse_number(line.substr(0, line.find(',')), time, problem)) {
      error = lines.at_line("a sample's sim time: " + problem);
      return false;
    }
    if (!started) first = time;
    started = true;
    const double at = time - first;
    // Skipped samples take no real time, as the wait below is counted from options.from. With from
    // 10 and speed 2, a sample at 14 s leaves 2 s after start.
    if (at < options.from) continue;
    if (at >= options.to) break;
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>((at - options.from) / options.speed)));
    // LiveSource strips line ends before it splits the cells, so this one never becomes part of
    // the last number.
    line += '\n';
    if (!socket.send(to, line.data(), line.size(), error)) return false;
    ++report.samples;
    if (options.sent) options.sent(time);
  }
  report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The loop ends the same way at the recording's end and on a failed read; only the reader's
  // error tells them apart.
  if (!lines.error().empty()) {
    error = lines.error();
    return false;
  }
  return true;
}

}  // namespace gaugehost
