// corvane's data log on a file system that does not cooperate: a folder where nobody may create
// files, a file system that refuses every write, and a recorder started and stopped many times.
// The recorder never crashes, the icons tell whether a file is open, and whatever the file
// system accepted is in the file.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "modules/corvane_support.h"

namespace {

using namespace corvane_test;

int open_descriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count;
}

// /proc takes no new files whoever asks, root included: the open fails as it does for a user in
// a folder without write permission.
TEST(CorvaneFileFaults, FolderWhereNoFileCanBeCreated) {
  std::error_code error;
  const std::filesystem::path previous = std::filesystem::current_path(error);
  std::filesystem::current_path("/proc", error);
  ASSERT_FALSE(error) << error.message();
  {
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    for (int tick = 0; tick <= 18; ++tick) corvane.update_at(tick);  // two samples counted
    EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
    corvane.update_at(19);
    EXPECT_EQ(corvane.text(us, {1, 1}), "    0") << "a failed open resets the counter";
    EXPECT_EQ(corvane.play_icon(us), 0x2001u);
    EXPECT_EQ(corvane.pause_icon(us), 0x2101u);
    for (int tick = 20; tick <= 28; ++tick) corvane.update_at(tick);
    EXPECT_EQ(corvane.text(us, {1, 1}), "    1") << "and it counts on";
  }
  std::filesystem::current_path(previous, error);
}

// data_log.txt is a link to /dev/full: the open succeeds, every write fails for want of space.
TEST(CorvaneFileFaults, FileSystemThatRefusesEveryWrite) {
  ScratchFolder folder;
  std::error_code error;
  std::filesystem::create_symlink("/dev/full", folder.path() / "data_log.txt", error);
  if (error) GTEST_SKIP() << "cannot link to /dev/full: " << error.message();
  const int descriptors = open_descriptors();
  {
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    corvane.update_at(0);
    EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
    for (int tick = 1; tick <= 90; ++tick) corvane.update_at(tick);
    EXPECT_EQ(corvane.play_icon(us), 0x2000u) << "a file is open";
    EXPECT_EQ(corvane.text(us, {1, 1}), "   10") << "ten samples taken";
    EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
    corvane.update_at(91);
    EXPECT_EQ(corvane.play_icon(us), 0x2001u) << "and now it is closed";
    EXPECT_EQ(corvane.pause_icon(us), 0x2101u);
  }
  EXPECT_EQ(open_descriptors(), descriptors) << "the stream was closed";
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "data_log.txt"));
}

TEST(CorvaneFileFaults, ManyRecordingsLeaveOnlyTheLastAndNoOpenFiles) {
  ScratchFolder folder;
  const int descriptors = open_descriptors();
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  int tick = 0;
  corvane.update_at(tick);  // the row counter readout has its text from the first update on
  constexpr int kRecordings = 300;
  int counter_before_last = 0;
  for (int i = 0; i < kRecordings; ++i) {
    counter_before_last = std::stoi(corvane.text(us, {1, 1}));
    ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
    for (int n = 0; n < 9; ++n) corvane.update_at(++tick);  // a sample or two each time
    ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
    ASSERT_EQ(corvane.play_icon(us), 0x2000u) << "until the next update, recording " << i;
    corvane.update_at(++tick);
    ASSERT_EQ(corvane.play_icon(us), 0x2001u) << "recording " << i;
  }
  EXPECT_EQ(open_descriptors(), descriptors) << "no stream left open";
  // The last recording holds its own rows only, numbered on from the samples counted before it.
  const int rows = std::stoi(corvane.text(us, {1, 1})) - counter_before_last;
  ASSERT_GE(rows, 1);
  char first_index[16];
  std::snprintf(first_index, sizeof first_index, "\n%5d\t", counter_before_last);
  const std::string log = folder.read("data_log.txt");
  EXPECT_EQ(log.substr(0, log.find('\n')), "Recording Enabled");
  EXPECT_NE(log.find(first_index), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 14), "End recording\n");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3 + rows) << log;
}

}  // namespace
