// The workbench's session over the host: clicks go through the switch watch as a script's do,
// so a recording that did not start is told as a notice the page can show.

#include "host/serve/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
