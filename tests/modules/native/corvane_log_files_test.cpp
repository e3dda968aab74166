// What lies under the data log's name, and who else records in the same folder: a start meets
// a pipe, a link or a link's missing target without opening anything through it, and recorders
// in several processes at once keep every recording, each in a file of its own.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "modules/corvane_support.h"
#include "recorder/log_format.h"

namespace {

using namespace corvane_test;
namespace fs = std::filesystem;

// Clicks the record area and runs a sample: whether a recording started.
bool starts_recording() {
  Corvane corvane;
  gaugehost::Gauge* us = corvane.install("us");
  if (us == nullptr) return false;
  corvane.update_at(0);
  corvane.click(us, kPlayX, kPlayY);
  for (int tick = 1; tick <= 9; ++tick) corvane.update_at(tick);
  const bool started = corvane.play_icon(us) == 0x2000u && corvane.pause_icon(us) == 0x2100u;
  if (started) corvane.click(us, kPlayX, kPlayY);
  return started;
}

// Something other than a plain file under the log's name: the start is refused, nothing is
// opened through it (a pipe would hold the host at the click until something read it), and it is
// left as it was.
TEST(CorvaneLogFiles, AStartRefusesWhatIsNotAPlainFile) {
  const struct {
    const char* what;
    void (*make)();
    const char* target;  // a file the link names, which must not be written
    std::size_t files;   // in the folder, before and after
  } cases[] = {
      {"a named pipe", [] { ASSERT_EQ(mkfifo(data_log::kFileName, 0666), 0); }, nullptr, 1},
      {"a link to nothing", [] { ASSERT_EQ(symlink("elsewhere.txt", data_log::kFileName), 0); },
       "elsewhere.txt", 1},
      {"a link to a file",
       [] {
         std::ofstream("elsewhere.txt") << "kept\n";
         ASSERT_EQ(symlink("elsewhere.txt", data_log::kFileName), 0);
       },
       "elsewhere.txt", 2},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    c.make();
    struct stat before;
    ASSERT_EQ(lstat(data_log::kFileName, &before), 0) << c.what;
    const std::string target_before = c.target ? folder.read(c.target) : "";

    EXPECT_FALSE(starts_recording()) << c.what;

    struct stat after;
    ASSERT_EQ(lstat(data_log::kFileName, &after), 0) << c.what << ": left in place";
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.what;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    if (c.target) {
      EXPECT_EQ(folder.read(c.target), target_before) << c.what;
    }
    EXPECT_EQ(folder.read("data_log-001.txt"), "(missing)") << c.what;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, c.files) << c.what << ": nothing else made";
  }
}

// Six processes start and stop eight recordings each in one folder, all at once: every recording
// is kept, each file holds exactly one of them, and no file is left with a second name.
TEST(CorvaneLogFiles, RecordersInSeveralProcessesKeepEveryRecordingApart) {
  constexpr int kProcesses = 6;
  constexpr int kRecordings = 8;
  ScratchFolder folder;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      Corvane corvane;
      gaugehost::Gauge* us = corvane.install("us");
      char start;
      const bool ready = read(go[0], &start, 1) == 0;  // all begin when the pipe closes
      int tick = 0;
      int started = 0;
      for (int r = 0; ready && us != nullptr && r < kRecordings; ++r) {
        corvane.click(us, kPlayX, kPlayY);
        for (int n = 0; n < 9; ++n) corvane.update_at(++tick);  // a row or two
        started += corvane.play_icon(us) == 0x2000u;
        corvane.click(us, kPlayX, kPlayY);
        corvane.update_at(++tick);
      }
      _exit(started == kRecordings ? 0 : 1);
    }
    children.push_back(child);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every start was taken";
  }

  // data_log.txt, or a kept name: data_log-NNN.txt.
  const auto log_name = [](const std::string& name) {
    if (name == data_log::kFileName) return true;
    int n = 0;
    int length = 0;
    return std::sscanf(name.c_str(), data_log::kKeptFileFormat, &n) == 1 &&
           std::sscanf(name.c_str(), "data_log-%*d.txt%n", &length) == 0 &&
           static_cast<std::size_t>(length) == name.size();
  };
  int logs = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(log_name(name)) << "left behind: " << name;
    struct stat found;
    ASSERT_EQ(lstat(entry.path().c_str(), &found), 0);
    EXPECT_EQ(found.st_nlink, 1u) << name << " has another name";
    const std::string log = folder.read(name);
    const std::string head =
        std::string(data_log::kFirstLine) + "\n" + data_log::kHeaderLine.data() + "\n";
    EXPECT_EQ(log.compare(0, head.size(), head), 0) << name << ":\n" << log;
    std::size_t firsts = 0;
    for (std::size_t at = log.find(data_log::kFirstLine); at != std::string::npos;
         at = log.find(data_log::kFirstLine, at + 1)) {
      ++firsts;
    }
    EXPECT_EQ(firsts, 1u) << name << " holds more than one recording:\n" << log;
    const std::string last = std::string(data_log::kLastLine) + "\n";
    EXPECT_TRUE(log.size() > last.size() &&
                log.compare(log.size() - last.size(), last.size(), last) == 0)
        << name << " does not end its recording:\n"
        << log;
    ++logs;
  }
  EXPECT_EQ(logs, kProcesses * kRecordings);
}

}  // namespace
