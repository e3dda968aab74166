// The private copies the workbench loads modules from: a copy holds the file and its bitmaps
// (a module without a bitmaps folder is copied all the same), goes with its session, and the
// folders of sessions that ended without removing them go at the next start. Removals that meet
// (two starts sweeping one folder, a start sweeping while a session ends, files deleted by another
// process meanwhile, a file held open) all return, and leave nothing for good.

#include "host/serve/module_copies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/base/files.h"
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

// The lines of what a sweep could not remove that are about folder (the temporary folder is
// shared with whatever else runs on the machine).
std::vector<std::string> told_about(const ModuleCopies::Swept& swept, const fs::path& folder) {
  std::vector<std::string> lines;
  for (const std::string& line : swept.left) {
    if (line.find(gaugehost::utf8_of(folder)) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(ModuleCopies, ACopyHoldsTheFileAndWhatItsLibraryReadsAndGoesWithItsSession) {
  ScratchDir modules("module-copies-test");
  // A bitmaps folder beside the module, as both builds write one: the native library reads its
  // bitmaps from it, the Windows build's holds only what went into the module's resources.
  write(modules.path() / "m.bitmaps" / "1000.bmp", "BM");
  write(modules.path() / "m.bitmaps" / "m.rc", "1000 BITMAP");
  const std::vector<std::uint8_t> bytes = {'M', 'Z', 0, 1, 2};
  fs::path folder;
  {
    ModuleCopies copies;
    std::string error;
    const auto with = copies.copy(modules.path() / "m.gau", bytes, error);
    ASSERT_TRUE(with) << error;
    EXPECT_EQ(read(*with), std::string("MZ\0\1\2", 5));
#ifdef _WIN32
    EXPECT_FALSE(fs::exists(with->parent_path() / "m.bitmaps")) << "the module carries its own";
#else
    EXPECT_EQ(read(with->parent_path() / "m.bitmaps" / "1000.bmp"), "BM");
#endif
    // No bitmaps folder beside it, as a released module comes.
    const auto without = copies.copy(modules.path() / "n.gau", bytes, error);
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
  const ModuleCopies::Swept swept = ModuleCopies::sweep(temp);
  for (const Left& row : rows) {
    EXPECT_TRUE(told_about(swept, temp / row.name).empty()) << row.what;
    EXPECT_EQ(!fs::exists(temp / row.name), row.removed) << row.what;
    std::error_code ignored;
    fs::remove_all(temp / row.name, ignored);
  }
  EXPECT_TRUE(fs::is_directory(living.folder())) << "a living session's folder stays";
}

// Files in each copy's bitmaps folder below: enough that two removals of one folder started
// together meet in the middle of one.
constexpr int kBitmapFiles = 300;

void write_bitmaps(const fs::path& folder) {
  for (int file = 0; file < kBitmapFiles; ++file) {
    write(folder / (std::to_string(1000 + file) + ".bmp"), "BM");
  }
}

// A folder as a session leaves it that ended without removing it: its lock file, which nobody
// holds now, and three copies with their bitmaps.
fs::path left_by_ended_session(const fs::path& temp, const std::string& name) {
  const fs::path folder = temp / (std::string(ModuleCopies::kPrefix) + name);
  for (int copy = 1; copy <= 3; ++copy) {
    write(folder / std::to_string(copy) / "m.gau", "MZ");
    write_bitmaps(folder / std::to_string(copy) / "m.bitmaps");
  }
  write(folder / ".lock", "");
  return folder;
}

// The files of the copies in a session's folder, as listed now.
std::vector<fs::path> copied_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator at(folder, ec), end; !ec && at != end; at.increment(ec)) {
    std::error_code kind;
    if (at->is_regular_file(kind) && at->path().filename() != ".lock") files.push_back(at->path());
  }
  return files;
}

// Runs two acts at once; returns when both have. A removal that loops on a file that went
// meanwhile never returns, and the test's time limit ends it.
void run_together(const std::function<void()>& one, const std::function<void()>& other) {
  std::latch start(2);
  const auto run = [&start](const std::function<void()>& act) {
    start.arrive_and_wait();
    act();
  };
  std::thread first(run, one);
  run(other);
  first.join();
}

TEST(ModuleCopies, RemovalsThatMeetAllReturnAndLeaveNothing) {
  const fs::path temp = fs::temp_directory_path();
  const std::string stamp =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  ScratchDir modules("module-copies-test");
  write_bitmaps(modules.path() / "m.bitmaps");
  const std::vector<std::uint8_t> bytes = {'M', 'Z'};
  // Ended sessions' folders are left in a temporary folder of the test's own: the system's is
  // swept by whatever else starts on the machine meanwhile.
  ScratchDir own_temp("module-copies-temp");

  enum class Act { kSweep, kDeleteFiles, kEndSession };
  struct Meeting {
    const char* what;
    Act one, other;
    // Whether the folder is gone as they return, nothing told: where no other process deletes
    // its files while it is removed. A file that another process is deleting just then cannot
    // be removed (on Windows) and is left, with the folder, to the next sweep.
    bool gone_at_once;
  };
  const std::vector<Meeting> rows = {
      {"two starts sweep an ended session's folder at once", Act::kSweep, Act::kSweep, true},
      {"a start sweeps while a session ends", Act::kSweep, Act::kEndSession, true},
      {"another process deletes the files of a folder a start sweeps", Act::kSweep,
       Act::kDeleteFiles, false},
      {"another process deletes the files of a session that ends", Act::kEndSession,
       Act::kDeleteFiles, false},
  };
  constexpr int kRounds = 3;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const Meeting& meeting = rows[row];
    const bool with_session = meeting.one == Act::kEndSession || meeting.other == Act::kEndSession;
    for (int round = 0; round < kRounds; ++round) {
      std::unique_ptr<ModuleCopies> session;
      fs::path folder;
      if (with_session) {
        session = std::make_unique<ModuleCopies>();
        for (int copy = 0; copy < 3; ++copy) {
          std::string error;
          ASSERT_TRUE(session->copy(modules.path() / "m.gau", bytes, error)) << error;
        }
        folder = session->folder();
      } else {
        const std::string name = "test-" + stamp + "-" + std::to_string(row * kRounds + round);
        folder = left_by_ended_session(own_temp.path(), name);
      }
      const fs::path swept_in = with_session ? temp : own_temp.path();
      const std::vector<fs::path> files = copied_files(folder);
      std::vector<std::string> told;
      std::mutex told_mutex;
      const auto act = [&](Act what) {
        return [&, what] {
          if (what == Act::kSweep) {
            const std::vector<std::string> lines =
                told_about(ModuleCopies::sweep(swept_in), folder);
            std::lock_guard<std::mutex> hold(told_mutex);
            told.insert(told.end(), lines.begin(), lines.end());
          }
          if (what == Act::kEndSession) session.reset();
          if (what != Act::kDeleteFiles) return;
          for (const fs::path& file : files) {
            std::error_code ignored;
            fs::remove(file, ignored);
          }
        };
      };
      run_together(act(meeting.one), act(meeting.other));
      const std::string where = std::string(meeting.what) + ", round " + std::to_string(round);
      if (meeting.gone_at_once) {
        EXPECT_FALSE(fs::exists(folder)) << where;
        EXPECT_TRUE(told.empty()) << where << ": " << told.front();
        continue;
      }
      const ModuleCopies::Swept again = ModuleCopies::sweep(swept_in);
      EXPECT_FALSE(fs::exists(folder)) << where << ", swept again";
      EXPECT_TRUE(told_about(again, folder).empty()) << where << ", swept again";
    }
  }
}

// A copy held open as its session ends: on Windows a reader that shares no deletion keeps its
// file where it is, one that does keeps its name in the folder until it closes the file. The end
// returns all the same; a sweep while the file is held tells what it could not remove once and
// keeps the folder, and the sweep after the reader let go removes it.
TEST(ModuleCopies, AFolderThatCannotGoAsItsSessionEndsGoesWithTheNextSweep) {
  struct Held {
    const char* what;
    bool shares_deletion;
  };
  const std::vector<Held> rows = {{"a reader that shares no deletion", false},
                                  {"a reader that shares deletion", true}};
  ScratchDir modules("module-copies-test");
  const std::vector<std::uint8_t> bytes = {'M', 'Z'};
  const fs::path temp = fs::temp_directory_path();
  for (const Held& row : rows) {
    auto session = std::make_unique<ModuleCopies>();
    std::string error;
    const auto copy = session->copy(modules.path() / "m.gau", bytes, error);
    ASSERT_TRUE(copy) << error;
    const fs::path folder = session->folder();
    {
      std::ifstream plain;
      std::FILE* sharing = nullptr;
      if (row.shares_deletion) {
        sharing = gaugehost::open_to_read(gaugehost::utf8_of(*copy));
        ASSERT_NE(sharing, nullptr) << row.what;
      } else {
        plain.open(*copy, std::ios::binary);
        ASSERT_TRUE(plain) << row.what;
      }
      session.reset();
#ifdef _WIN32
      const std::vector<std::string> told = told_about(ModuleCopies::sweep(temp), folder);
      EXPECT_EQ(told.size(), 1u) << row.what << ": what cannot go is told once";
      EXPECT_TRUE(fs::exists(folder)) << row.what;
#endif
      if (sharing != nullptr) std::fclose(sharing);
    }
    // Another program's sweep of the same temp folder may hold the folder's claim as this one
    // comes to it: the folder then goes with that sweep, or with one of ours after it.
    ModuleCopies::Swept swept = ModuleCopies::sweep(temp);
    for (int again = 0; fs::exists(folder) && again < 1000; ++again) {
      std::this_thread::yield();
      swept = ModuleCopies::sweep(temp);
    }
    EXPECT_FALSE(fs::exists(folder)) << row.what;
    EXPECT_TRUE(told_about(swept, folder).empty()) << row.what;
  }
}

}  // namespace
