// The workbench's session over the host: clicks go through the switch watch as a script's do,
// so a recording that did not start is told as a notice the page can show.

#include "host/serve/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/flights/live_socket.h"
#include "host/flights/live_source.h"
#include "support/module_copy.h"
#include "support/module_path.h"

namespace {

namespace fs = std::filesystem;
using gaugehost::serve::Notice;
using gaugehost::serve::Session;

// A fresh current folder for the recorder, with data_log.txt taken by a folder so that no
// recording can start in it, whoever runs the test.
class FolderWithoutALog {
 public:
  FolderWithoutALog() {
    previous_ = fs::current_path();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() / ("session-test-" + std::to_string(stamp));
    fs::create_directories(path_ / Session::log_file_name());
    fs::current_path(path_);
  }
  ~FolderWithoutALog() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
  }

 private:
  fs::path previous_;
  fs::path path_;
};

TEST(SessionNotices, AClickThatStartsNoRecordingIsTold) {
  FolderWithoutALog folder;
  Session session(module_path(""));
  std::string error;
  ASSERT_TRUE(session.open("corvane!us", error)) << error;
  session.update();
  EXPECT_TRUE(session.notices().empty());

  ASSERT_TRUE(session.click("corvane!us", 55, 9, error)) << error;
  session.update();
  const std::vector<Notice> told = session.notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].number, 1u);
  EXPECT_NE(told[0].text.find("the click at 55,9 of us did not start a recording"),
            std::string::npos)
      << told[0].text;

  // Only the latest are kept, numbered on.
  for (std::size_t i = 0; i < Session::kMostNotices; ++i) {
    ASSERT_TRUE(session.click("corvane!us", 55, 9, error));
    session.update();
  }
  const std::vector<Notice> kept = session.notices();
  ASSERT_EQ(kept.size(), Session::kMostNotices);
  EXPECT_EQ(kept.front().number, 2u);
  EXPECT_EQ(kept.back().number, Session::kMostNotices + 1);
}

// The live link as the workbench drives it: each sample is applied once, by the update after it
// arrived, and an update with no new sample leaves what was set by hand as it is.
TEST(SessionLive, EachSampleIsAppliedOnceThroughTheFeed) {
  Session session(module_path(""));
  std::string error;
  ASSERT_TRUE(session.start_live("127.0.0.1:0", error)) << error;
  const int port = session.live_status()->port;
  ASSERT_GT(port, 0);
  EXPECT_EQ(session.live_status()->state, "waiting");

  const std::uint32_t altitude = *Session::variable_token("ALTITUDE");
  gaugehost::DatagramSocket sender;
  gaugehost::Endpoint any{"127.0.0.1", 0};
  ASSERT_TRUE(sender.open(any, error)) << error;
  const std::size_t columns = gaugehost::live_protocol_columns().size();
  // Column 0 is the sim time, column 6 the altitude in feet.
  auto send = [&](double sim_time, double feet) {
    std::string line;
    for (std::size_t i = 0; i < columns; ++i) {
      const double v = i == 0 ? sim_time : i == 6 ? feet : 0;
      line += (i ? "," : "") + std::to_string(v);
    }
    line += "\n";
    ASSERT_TRUE(sender.send({"127.0.0.1", port}, line.data(), line.size(), error)) << error;
  };
  // Waits for the sample to arrive; false if none came within two seconds.
  auto apply_when_arrived = [&] {
    for (int i = 0; i < 200; ++i) {
      if (session.apply_live()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };

  send(10, 1000);
  ASSERT_TRUE(apply_when_arrived());
  EXPECT_NEAR(session.var(altitude), 304.8, 1e-6);
  session.set_var(altitude, 5);
  EXPECT_FALSE(session.apply_live()) << "no new sample: nothing is applied";
  EXPECT_EQ(session.var(altitude), 5);

  send(10, 2000);  // the same sim time: refused as repeated
  send(11, 3000);
  ASSERT_TRUE(apply_when_arrived());
  EXPECT_NEAR(session.var(altitude), 914.4, 1e-6);
  const gaugehost::serve::LiveStatus status = *session.live_status();
  EXPECT_EQ(status.state, "live");
  EXPECT_EQ(status.shown, 2);
  EXPECT_EQ(status.received, 3);
  EXPECT_EQ(status.refused[6], (std::pair<std::string, long long>("repeated", 1)));

  // Stopped, the port is free to listen on again.
  session.stop_live();
  EXPECT_FALSE(session.live_status());
  EXPECT_FALSE(session.apply_live());
  ASSERT_TRUE(session.start_live("127.0.0.1:" + std::to_string(port), error)) << error;
}

// The page asks for each bitmap of a module by itself: one that is there but broken is told as
// broken, with the reader's reason, and one that is not there as missing.
TEST(SessionBitmaps, ABrokenBitmapIsNotToldAsMissing) {
  std::vector<std::uint8_t> colour24(40 + 4 * 4 + 4 * 4, 0);
  colour24[0] = 40;
  colour24[4] = colour24[8] = 4;  // 4 by 4
  colour24[12] = 1;
  colour24[14] = 24;
  const fs::path scratch = module_path("session_bitmaps");
  std::string error;
  ASSERT_NE(copy_module_with_bitmap("tessory.gau", scratch, 0x1000, colour24, error), "") << error;
  {
    Session session(scratch.string());
    session.load_offered_modules();
    std::string png;
    EXPECT_FALSE(session.bitmap_png("tessory", 0x1000, png, error));
    EXPECT_NE(error.find("bitmap resource 4096 of "), std::string::npos) << error;
    EXPECT_NE(error.find(" is broken: only uncompressed 8-bit bitmaps are supported"),
              std::string::npos)
        << error;
    EXPECT_FALSE(session.bitmap_png("tessory", 0x7777, png, error));
    EXPECT_NE(error.find("no bitmap resource 30583 in "), std::string::npos) << error;
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

}  // namespace
