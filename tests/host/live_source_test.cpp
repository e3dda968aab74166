// The live link: what it makes of each datagram, by itself and in order, and over a real socket.

#include "host/flights/live_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gaugehost {
namespace {

// A datagram of the protocol: every column 1 but the first, the sim time.
std::string sample_at(double time, const std::string& last = "1") {
  // std::to_string writes six decimals, so 4.95 goes out as "4.950000" and reads back as the same
  // double; a time finer than a microsecond would lose digits here.
  std::string line = std::to_string(time);
  for (std::size_t i = 1; i < live_protocol_columns().size(); ++i) {
    line += ',';
    // `last` replaces the final cell alone, so a case can spoil one value while the datagram keeps
    // its full count of columns.
    line += i + 1 == live_protocol_columns().size() ? last : "1";
  }
  return line + "\n";
}

// Hands a datagram straight to the link, as if its socket had just read it: `now` is the arrival
// on the host's clock, `sender` tells senders apart, and `truncated` says the datagram was longer
// than what was read.
void send(LiveSource& live, const std::string& datagram, double now, std::uint64_t sender = 1,
          bool truncated = false) {
  live.take_datagram(datagram.data(), datagram.size(), truncated, sender, now);
}

TEST(LiveSource, TheProtocolsColumnsAreARecordingsHeader) {
  ASSERT_EQ(live_protocol_columns().size(), 78u);
  EXPECT_EQ(live_protocol_columns().front(), "/sim/time/elapsed-sec");
  // rfind with position 0 can match at the very start and nowhere else, so this asks whether the
  // header begins with these two columns.
  EXPECT_EQ(live_protocol_header().rfind("/sim/time/elapsed-sec,/sim/time/utc/hour,", 0), 0u);
}

TEST(LiveSource, EachBadDatagramIsRefusedWholeAndCounted) {
  const std::string good = sample_at(10);
  // Without its line end the sample can have one more cell joined to it, which makes 79 columns
  // where 78 are due.
  const std::string no_line_end = good.substr(0, good.size() - 1);
  struct Case {
    const char* what;
    std::string datagram;
    bool truncated;
    // A pointer to the counter this datagram must raise, so that a case names its reason for
    // refusal as data and the loop reads it with `.*`.
    long long LiveCounts::*counter;
  } cases[] = {
      {"one column short", good.substr(0, good.rfind(',')) + "\n", false,
       &LiveCounts::wrong_columns},
      {"one column more", no_line_end + ",1\n", false, &LiveCounts::wrong_columns},
      {"an empty datagram", "", false, &LiveCounts::not_a_number},
      {"a word in a cell", sample_at(10, "x"), false, &LiveCounts::not_a_number},
      {"an empty cell", sample_at(10, ""), false, &LiveCounts::not_a_number},
      {"a decimal comma's half", sample_at(10, "1 "), false, &LiveCounts::not_a_number},
      {"NaN", sample_at(10, "nan"), false, &LiveCounts::not_finite},
      {"an infinity", sample_at(10, "-inf"), false, &LiveCounts::not_finite},
      {"too big for a double", sample_at(10, "1e999"), false, &LiveCounts::not_finite},
      {"too close to 0 for a double", sample_at(10, "1e-400"), false, &LiveCounts::not_a_number},
      {"a minus after a plus", sample_at(10, "+-5"), false, &LiveCounts::not_a_number},
      {"a NaN sim time", "nan" + good.substr(good.find(',')), false, &LiveCounts::not_finite},
      {"longer than a sample can be", good, true, &LiveCounts::too_long},
  };
  for (const Case& c : cases) {
    LiveSource live;
    // A good sample goes in and is taken first. After that, a null from take_new can be laid to
    // the bad datagram, and there is a newest sample that must survive it. The bad datagrams made
    // from `good` or sample_at(10) repeat its sim time, so one that was read as valid would count
    // as repeated instead of under its own reason.
    send(live, good, 0.0);
    ASSERT_NE(live.take_new(), nullptr);
    send(live, c.datagram, 0.1, 1, c.truncated);
    EXPECT_EQ(live.counts().*c.counter, 1) << c.what;
    EXPECT_EQ(live.counts().refused(), 1) << c.what;
    EXPECT_EQ(live.take_new(), nullptr) << c.what << ": no new sample";
    EXPECT_EQ(live.newest()[0], 10) << c.what << ": the newest sample stays";
  }
}

// A datagram's line end is no part of its last cell, whichever a sender writes.
TEST(LiveSource, ADatagramEndsInLfCrLfOrNothing) {
  // sample_at ends its line with "\n"; that one character is cut off, so that each of the four
  // endings is tried on the same bare line.
  const std::string line = sample_at(10).substr(0, sample_at(10).size() - 1);
  for (const char* end : {"", "\n", "\r\n", "\r"}) {
    // Each ending gets a link of its own: on a shared one the second datagram would have the sim
    // time of the first and count as repeated, not accepted.
    LiveSource live;
    send(live, line + end, 0.0);
    EXPECT_EQ(live.counts().accepted, 1) << "line end of " << std::string(end).size() << " bytes";
  }
}

TEST(LiveSource, SamplesAreTakenInSimTimeOrderFromOneSender) {
  struct Arrival {
    double sim_time;
    std::uint64_t sender;
    // Silence is judged by this time and order by sim_time, so a case can move the two apart: in
    // the last one sim time advances 0.05 s while the host waits 30 s.
    double now;  // on the host's clock
    bool taken;
  };
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    long long LiveCounts::*counter;  // what the last arrival counts
  } cases[] = {
      {"the same sim time twice", {{5, 1, 0, true}, {5, 1, 0.05, false}}, &LiveCounts::repeated},
      {"an older one, late", {{5, 1, 0, true}, {4.95, 1, 0.05, false}}, &LiveCounts::out_of_order},
      {"back a second exactly: still late",
       {{5, 1, 0, true}, {4, 1, 0.05, false}},
       &LiveCounts::out_of_order},
      {"back more than a second: a reset",
       {{50, 1, 0, true}, {0.5, 1, 0.05, true}},
       &LiveCounts::new_flights},
      {"a second sender while the first is live",
       {{5, 1, 0, true}, {6, 2, 0.5, false}},
       &LiveCounts::other_sender},
      {"a second sender once the first is silent",
       {{5, 1, 0, true}, {1, 2, 1.0, true}},
       &LiveCounts::new_senders},
      {"the first sender back after silence",
       {{5, 1, 0, true}, {5.05, 1, 30, true}},
       &LiveCounts::accepted},
  };
  for (const Case& c : cases) {
    LiveSource live;
    for (const Arrival& a : c.arrivals) {
      // The counters add up over the life of the link, so whether this one arrival was taken shows
      // as a rise from the count just before it.
      const long long before = live.counts().accepted;
      send(live, sample_at(a.sim_time), a.now, a.sender);
      EXPECT_EQ(live.counts().accepted > before, a.taken) << c.what << " at " << a.sim_time;
      if (a.taken) {
        EXPECT_EQ(live.newest()[0], a.sim_time) << c.what;
      }
    }
    // At least 1, not exactly 1: in the last case the counter is `accepted`, which has counted
    // both arrivals and stands at 2.
    EXPECT_GE(live.counts().*c.counter, 1) << c.what;
  }
}

TEST(LiveSource, TheNewestWinsAndWhatNoUpdateUsedIsCountedAsDropped) {
  LiveSource live;
  // Before the first sample there is no arrival to measure an age from; a negative age says so,
  // and a caller must not read it as a duration.
  EXPECT_EQ(live.state(0), LiveState::kWaiting);
  EXPECT_LT(live.age(0), 0);
  // Sim times 1.000 to 1.999 arrive at 0 to 0.999 s with no take_new between them, so each sample
  // replaces an unused one: 1000 accepted, 999 dropped and, after the take, 1 used.
  for (int i = 0; i < 1000; ++i) send(live, sample_at(1 + i / 1000.0), 0.001 * i);
  const std::vector<double>* taken = live.take_new();
  ASSERT_NE(taken, nullptr);
  EXPECT_DOUBLE_EQ((*taken)[0], 1.999);
  EXPECT_EQ(live.take_new(), nullptr) << "each sample is used once";
  EXPECT_EQ(live.counts().accepted, 1000);
  EXPECT_EQ(live.counts().dropped, 999);
  EXPECT_EQ(live.counts().used, 1);
  // Of the 1000 arrivals the rate expected at 1.0 is 999, one fewer: the arrival at 0 is by then
  // exactly one second old.
  EXPECT_EQ(live.samples_per_second(1.0), 999);
  EXPECT_EQ(live.state(1.0), LiveState::kLive);
  // The last arrival was at 0.999, so this is the first moment of silence: the limit itself
  // already counts as silent.
  EXPECT_EQ(live.state(0.999 + LiveSource::kSilentAfter), LiveState::kSilent);
  // Age runs from the arrival on the host's clock, 3.999 - 0.999 = 3, and not from the sample's
  // sim time of 1.999.
  EXPECT_DOUBLE_EQ(live.age(3.999), 3.0);
}

TEST(LiveSource, ReadsDatagramsFromItsSocketWithoutWaiting) {
  LiveSource live;
  std::string error;
  Endpoint endpoint;  // 127.0.0.1, any free port
  ASSERT_TRUE(live.open(endpoint, error)) << error;
  ASSERT_GT(live.port(), 0);
  live.poll(0);  // nothing there: returns at once
  EXPECT_EQ(live.counts().received, 0);

  DatagramSocket sender;
  ASSERT_TRUE(sender.open(endpoint, error)) << error;
  // The link asked for port 0, so the port the system really gave it has to be read back from it
  // before anything can be sent there.
  const Endpoint to{"127.0.0.1", live.port()};
  for (int i = 0; i < 3; ++i) {
    const std::string datagram = sample_at(1 + i);
    ASSERT_TRUE(sender.send(to, datagram.data(), datagram.size(), error)) << error;
  }
  // 100 bytes more than the longest datagram the link takes: it must be counted as received and
  // too long, and leave the sample before it as the newest.
  const std::string huge(LiveSource::kLongestDatagram + 100, '1');
  ASSERT_TRUE(sender.send(to, huge.data(), huge.size(), error)) << error;
  // A datagram may reach the link's socket after send has returned, so the poll is repeated; the
  // limit of 200 makes a lost datagram fail the checks below instead of hanging the test.
  for (int tries = 0; tries < 200 && live.counts().received < 4; ++tries) live.poll(0.1);
  EXPECT_EQ(live.counts().received, 4);
  EXPECT_EQ(live.counts().accepted, 3);
  EXPECT_EQ(live.counts().too_long, 1);
  EXPECT_EQ(live.newest()[0], 3);
}

TEST(LiveSource, EndpointsAsUsersTypeThem) {
  struct Case {
    const char* text;
    bool good;
    // Read for good texts alone: where `good` is false, the address and port in the table are
    // never compared.
    const char* address;
    int port;
  } cases[] = {
      {"5500", true, "127.0.0.1", 5500},
      {"0", true, "127.0.0.1", 0},
      {"0.0.0.0:5500", true, "0.0.0.0", 5500},
      {"localhost:65535", true, "127.0.0.1", 65535},
      {"LocalHost:0", true, "127.0.0.1", 0},
      {"010.0.0.1:0", false, "", 0},  // octal to some systems, decimal to others
      {"127.0.0.01:0", false, "", 0},
      {"::1", false, "", 0},
      {"[::1]:5500", false, "", 0},
      {"192.168.1.20:5500", true, "192.168.1.20", 5500},
      {"65536", false, "", 0},
      {"-1", false, "", 0},
      {"", false, "", 0},
      {"5500x", false, "", 0},
      {"host.example:5500", false, "", 0},
      {"256.1.1.1:5500", false, "", 0},
      {"1.2.3:5500", false, "", 0},
      {"1.2.3.4.5:5500", false, "", 0},
      {"127.0.0.1:", false, "", 0},
  };
  for (const Case& c : cases) {
    Endpoint endpoint;
    std::string error;
    EXPECT_EQ(parse_endpoint(c.text, endpoint, error), c.good) << c.text;
    if (c.good) {
      EXPECT_EQ(endpoint.address, c.address) << c.text;
      EXPECT_EQ(endpoint.port, c.port) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  // An IPv6 address is quoted whole, not cut at its last colon.
  for (const char* text : {"::1", "[::1]:5500", "::1:5500"}) {
    Endpoint endpoint;
    std::string error;
    parse_endpoint(text, endpoint, error);
    // Cut at its last colon, "::1:5500" would turn into address "::1" and port 5500, and the
    // message would show a piece of what was typed. Looking for the text between its quotes rules
    // that out.
    EXPECT_NE(error.find(std::string("not \"") + text + "\""), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace gaugehost
