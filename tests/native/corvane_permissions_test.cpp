// corvane's data log in a folder the host process may not write to: the open fails, and the
// failure shows only in the icons and the row counter. Permissions do not stop root, so the case
// is skipped there (the module tests cover a failed open through a name taken by a folder).

#include <sys/stat.h>
#include <unistd.h>

#include "modules/corvane_support.h"

namespace {

using namespace corvane_test;

TEST(CorvaneDataLog, FolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop an open";
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  ASSERT_NE(us, nullptr);
  for (int tick = 0; tick <= 18; ++tick) corvane.update_at(tick);
  EXPECT_EQ(corvane.text(us, {1, 1}), "    2");
  EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
  corvane.update_at(19);
  EXPECT_EQ(corvane.text(us, {1, 1}), "    0");
  EXPECT_EQ(corvane.play_icon(us), 0x2001u);
  EXPECT_EQ(corvane.pause_icon(us), 0x2101u);
  for (int tick = 20; tick <= 27; ++tick) corvane.update_at(tick);
  EXPECT_EQ(corvane.text(us, {1, 1}), "    1") << "the counter counts on";
  EXPECT_EQ(folder.read("data_log.txt"), "(missing)");
  // A second click tries again, and fails the same way.
  EXPECT_TRUE(corvane.click(us, kPlayX, kPlayY));
  corvane.update_at(28);
  EXPECT_EQ(corvane.text(us, {1, 1}), "    0");
  EXPECT_EQ(corvane.play_icon(us), 0x2001u);
}

}  // namespace
