// The private copies the workbench loads modules from: a copy holds the file and its bitmaps
// (a module without a bitmaps folder is copied all the same), goes with its session, and the
// folders of sessions that ended without removing them go at the next start.

#include "host/serve/module_copies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using gaugehost::serve::ModuleCopies;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ModuleCopies, ACopyHoldsTheFileAndItsBitmapsAndGoesWithItsSession) {
  ScratchDir modules("module-copies-test");
  write(modules.path() / "m.bitmaps" / "1000.bmp", "BM");
  const std::vector<std::uint8_t> bytes = {'M', 'Z', 0, 1, 2};
  fs::path folder;
  {
    ModuleCopies copies;
    std::string error;
    const auto with = copies.copy("m.gau", bytes, modules.path() / "m.bitmaps", error);
    ASSERT_TRUE(with) << error;
    EXPECT_EQ(read(*with), std::string("MZ\0\1\2", 5));
    EXPECT_EQ(read(with->parent_path() / "m.bitmaps" / "1000.bmp"), "BM");
    // No bitmaps folder beside it, as every module of the Windows build comes.
    const auto without = copies.copy("n.gau", bytes, modules.path() / "n.bitmaps", error);
    ASSERT_TRUE(without) << error;
    EXPECT_TRUE(fs::is_regular_file(*without));
    EXPECT_NE(with->parent_path(), without->parent_path()) << "each load a folder of its own";
    EXPECT_TRUE(copies.holds(*with));
    EXPECT_FALSE(copies.holds(modules.path() / "m.gau"));

    // A message about a copy names the file it was copied from.
    const std::string said = "cannot load " + with->string() + ": it is broken";
    EXPECT_EQ(copies.as_source(said, modules.path()),
              "cannot load " + (modules.path() / "m.gau").string() + ": it is broken");
    copies.remove(*without);
    EXPECT_FALSE(fs::exists(without->parent_path()));
    folder = copies.folder();
    EXPECT_TRUE(fs::is_directory(folder));
  }
  EXPECT_FALSE(fs::exists(folder)) << "the copies go with the session";
}

TEST(ModuleCopies, AStartRemovesTheFoldersOfEndedSessionsAndKeepsThoseOfLivingOnes) {
  const fs::path temp = fs::temp_directory_path();
  const std::string stamp =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  ModuleCopies living;
  ASSERT_FALSE(living.folder().empty());
  struct Left {
    const char* what;
    std::string name;
    bool lock;  // a lock file that no process holds
    bool old;   // last written two days ago
    bool removed;
  };
  const std::string prefix = std::string(ModuleCopies::kPrefix) + "test-" + stamp;
  const std::vector<Left> rows = {
      {"an ended session's, its lock let go", prefix + "-ended", true, false, true},
      {"one without a lock, just made", prefix + "-new", false, false, false},
#ifndef _WIN32  // the Windows build's C library cannot set a folder's time
      {"one without a lock, two days old", prefix + "-old", false, true, true},
#endif
  };
  for (const Left& row : rows) {
    write(temp / row.name / "1" / "m.gau", "MZ");
    if (row.lock) write(temp / row.name / ".lock", "");
    if (row.old) {
      fs::last_write_time(temp / row.name,
                          fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
  }
  ModuleCopies::sweep(temp);
  for (const Left& row : rows) {
    EXPECT_EQ(!fs::exists(temp / row.name), row.removed) << row.what;
    std::error_code ignored;
    fs::remove_all(temp / row.name, ignored);
  }
  EXPECT_TRUE(fs::is_directory(living.folder())) << "a living session's folder stays";
}

}  // namespace
