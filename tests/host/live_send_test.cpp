// gaugehost send: a recording read as a replay reads it, refused where a replay refuses it with
// the same message, and sent as the protocol's columns in the protocol's order whatever the order
// of the recording's.

#include "host/flights/live_send.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/flights/flight_source.h"
#include "host/flights/live_source.h"
#include "support/module_path.h"

namespace gaugehost {
namespace {

const std::vector<std::string>& protocol() { return live_protocol_columns(); }

std::size_t column_of(const std::string& property) {
  const auto& columns = protocol();
  return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), property) -
                                  columns.begin());
}

// A header of the protocol's columns, in the order given by `order` (the protocol's own order
// when empty).
std::string header(const std::vector<std::size_t>& order = {}) {
  std::string line;
  for (std::size_t i = 0; i < protocol().size(); ++i) {
    line += (i ? "," : "") + protocol()[order.empty() ? i : order[i]];
  }
  return line + "\n";
}

// A sample at a sim time, each column i holding i + 0.5 unless `cell` gives column `at` another
// text; its cells in the order given by `order`.
std::string sample(const std::string& time, const std::vector<std::size_t>& order = {},
                   std::size_t at = 0, const std::string& cell = "") {
  std::string line;
  for (std::size_t i = 0; i < protocol().size(); ++i) {
    const std::size_t column = order.empty() ? i : order[i];
    std::string text = column == 0 ? time : std::to_string(column) + ".5";
    if (at != 0 && column == at) text = cell;
    line += (i ? "," : "") + text;
  }
  return line + "\n";
}

// The datagrams send makes of a recording's text, or the fault that ends them ("" if none).
std::vector<std::string> datagrams_of(const std::string& text, std::string& error) {
  LineReader lines;
  lines.open_text("r.csv", text);
  SampleDatagrams samples(std::move(lines));
  std::vector<std::string> datagrams;
  error.clear();
  if (!samples.read_header(error)) return datagrams;
  std::string datagram;
  double time = 0;
  while (samples.next(datagram, time)) datagrams.push_back(datagram);
  error = samples.error();
  return datagrams;
}

// The fault a replay of the same text ends on ("" if none).
std::string replay_error(const std::string& text) {
  std::string error;
  const auto flight = open_flight_text("r.csv", text, error);
  if (flight == nullptr) return error;
  TrackRow row;
  while (flight->next(row)) {
  }
  return flight->error();
}

TEST(Send, ARecordingIsCheckedAsAReplayChecksIt) {
  const std::size_t alt = column_of("/position/altitude-ft");
  const std::size_t extra = column_of("/position/latitude-deg");  // a column the feed leaves
  const struct {
    const char* what;
    std::string text;
    std::string error;
    bool as_replay;  // a replay reads the same fault with the same words
  } cases[] = {
      {"a NaN sim time", header() + sample("0") + sample("nan"),
       "r.csv:3: column 1: expected a finite number", true},
      {"an infinite sim time", header() + sample("inf"),
       "r.csv:2: column 1: expected a finite number", true},
      {"a time that goes back", header() + sample("5") + sample("3") + sample("4"),
       "r.csv:3: expected a sim time after 5, the one before, not 3", true},
      {"a time that stands still", header() + sample("5") + sample("5"),
       "r.csv:3: expected a sim time after 5, the one before, not 5", true},
      {"a day and more", header() + sample("0") + sample("100000"),
       "r.csv:3: expected a flight of at most 24 hours, not a sample 100000 s after the first",
       true},
      {"a cell too few", header() + sample("0").substr(0, sample("0").rfind(',')) + "\n",
       "r.csv:2: expected 78 cells, not 77", true},
      {"a word in a column the feed reads", header() + sample("0", {}, alt, "high"),
       "r.csv:2: column " + std::to_string(alt + 1) + ": expected a number, not 'high'", true},
      {"a NaN in a column the feed reads", header() + sample("0", {}, alt, "nan"),
       "r.csv:2: column " + std::to_string(alt + 1) + ": expected a finite number", true},
      {"a sign after a plus", header() + sample("0", {}, alt, "+-5"),
       "r.csv:2: column " + std::to_string(alt + 1) + ": expected a number, not '+-5'", true},
      // What the link would refuse, though a replay never reads the column.
      {"a NaN in a column only the link reads", header() + sample("0", {}, extra, "nan"),
       "r.csv:2: column " + std::to_string(extra + 1) + ": expected a finite number", false},
      {"longer than any datagram", header() + sample("0", {}, extra, "1." + std::string(9000, '0')),
       "r.csv:2: expected a sample of at most 8192 bytes as a datagram, not ", false},
      {"a track, not a recording", "ALTITUDE\n1\n",
       "r.csv:1: expected a recording's header row, whose first column is /sim/time/elapsed-sec",
       false},
      {"a column of the protocol missing", "/sim/time/elapsed-sec,/position/altitude-ft\n0,1\n",
       "r.csv:1: expected a column /sim/time/utc/hour: send sends every column", false},
  };
  for (const auto& c : cases) {
    std::string error;
    datagrams_of(c.text, error);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
    if (c.as_replay) {
      EXPECT_EQ(error, replay_error(c.text)) << c.what;
    }
  }
}

// Altitude and heading swapped in the recording: the datagram holds each in its place in the
// protocol, cell for cell as written.
TEST(Send, TheProtocolsColumnsInTheProtocolsOrder) {
  std::vector<std::size_t> order(protocol().size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t alt = column_of("/position/altitude-ft");
  const std::size_t heading = column_of("/orientation/heading-magnetic-deg");
  std::swap(order[alt], order[heading]);
  std::string error;
  const std::vector<std::string> swapped =
      datagrams_of(header(order) + sample("10.25", order) + sample("10.3", order), error);
  ASSERT_EQ(error, "");
  const std::vector<std::string> plain =
      datagrams_of(header() + sample("10.25") + sample("10.3"), error);
  ASSERT_EQ(swapped.size(), 2u);
  EXPECT_EQ(swapped, plain);
  EXPECT_EQ(swapped[0].rfind("10.25,1.5,2.5,", 0), 0u) << swapped[0];
  // A column beyond the protocol's is left out.
  const auto line = [](std::string text) { return text.substr(0, text.size() - 1); };
  const std::vector<std::string> more =
      datagrams_of(line(header()) + ",/more\n" + line(sample("10.25")) + ",8\n", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0], plain[0]);
}

// Over a socket: the live link takes every sample send sends of a recording whose columns are in
// another order, each value in its place.
TEST(Send, TheLinkTakesEverySampleSent) {
  std::vector<std::size_t> order(protocol().size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::size_t alt = column_of("/position/altitude-ft");
  const std::size_t heading = column_of("/orientation/heading-magnetic-deg");
  std::swap(order[alt], order[heading]);
  const std::string path = module_path("send_test_recording.csv");
  std::ofstream(path) << header(order) << sample("0", order) << sample("0.05", order)
                      << sample("0.1", order);
  LiveSource link;
  std::string error;
  ASSERT_TRUE(link.open(Endpoint{}, error)) << error;
  SendOptions options;
  options.speed = 10;
  SendReport report;
  ASSERT_TRUE(send_recording(path, Endpoint{"127.0.0.1", link.port()}, options, report, error))
      << error;
  EXPECT_EQ(report.samples, 3);
  for (int tries = 0; tries < 500 && link.counts().received < 3; ++tries) {
    link.wait(0.01);
    link.poll(0);
  }
  EXPECT_EQ(link.counts().accepted, 3);
  ASSERT_FALSE(link.newest().empty());
  EXPECT_EQ(link.newest()[0], 0.1);
  EXPECT_EQ(link.newest()[alt], alt + 0.5);
  EXPECT_EQ(link.newest()[heading], heading + 0.5);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace gaugehost
