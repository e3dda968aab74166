// corvane's data log on a file system that does not cooperate: one that fills up part-way through
// a flight, a previous log that cannot be kept, and a recorder started and stopped many times
// (the ways a recording cannot start at all are a table of the module tests). The recorder never
// crashes, a row is in the file whole or not at all, nothing recorded before is lost, and the
// icons (and gaugehost, which watches them) tell whether a recording runs.

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/charts/chart.h"
#include "host/charts/log_reader.h"
#include "host/runner/script_runner.h"
#include "modules/corvane_support.h"
#include "recorder/log_format.h"
#include "support/file_refusals.h"

// The module's calls to renameat2() and link() resolve to this program's own, which refuse a
// move to a kept name (data_log-NNN.txt) while asked to: a file system that will not let the
// previous log be kept under a new name.
namespace {
bool refuse_links = false;
bool refused(const char* to) { return refuse_links && std::strncmp(to, "data_log-", 9) == 0; }
}  // namespace
extern "C" int link(const char* from, const char* to) {
  if (refused(to)) {
    errno = EIO;
    return -1;
  }
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
  return real(from, to);
}
extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags) {
  if (refused(to)) {
    errno = EIO;
    return -1;
  }
  static auto real = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(
      dlsym(RTLD_NEXT, "renameat2"));
  return real(from_folder, from, to_folder, to, flags);
}

namespace {

using namespace corvane_test;

// Runs a script of lines through gaugehost's script runner in the scratch folder, collecting
// what the run tells along the way; false with the error if it fails.
struct Told {
  bool ran = false;
  std::string error;
  std::vector<std::string> notices;
};
template <class Around>
Told run_flight(const ScratchFolder& folder, const std::string& lines, Around around) {
  Told told;
  const std::string path = (folder.path() / "flight.scn").string();
  std::ofstream(path) << "load " << module_path("corvane.gau") << "\n" << lines;
  gaugehost::Script script;
  if (!gaugehost::read_script(path, script, told.error)) return told;
  gaugehost::RunOptions options;
  options.notice = [&](const std::string& message) { told.notices.push_back(message); };
  around([&] {
    gaugehost::HostDriver host;
    std::ostringstream out;
    told.ran = gaugehost::run_script(script, host, options, out, told.error);
  });
  return told;
}

// A file system that fills up part-way through a flight, here a limit on the size of any file
// the process writes (the system refuses what goes past it, as a full disk does): the file keeps
// every row that fit whole and nothing of the row that did not, the recording ends, gaugehost
// says so, and the chart draws what was kept.
TEST(CorvaneFileFaults, FileSystemThatFillsUpPartWay) {
  ScratchFolder folder;
  constexpr rlim_t kRoom = 8192;
  const Told told =
      run_flight(folder,
                 "gauge us\nset ALTITUDE 1000\nset TRUE_AIRSPEED 250\nword 175 25671\n"
                 "ramp BANK 0 -900 2700\nrun 1\nclick 55 9\nrun 2700\n",
                 [](auto run) { with_room_for(kRoom, run); });
  ASSERT_TRUE(told.ran) << told.error;
  std::string error;

  const std::string log = folder.read(data_log::kFileName);
  ASSERT_LE(log.size(), kRoom);
  ASSERT_GT(log.size(), kRoom - 200) << "every row that fitted is there";
  EXPECT_EQ(log.back(), '\n') << "the file ends with a whole row";
  EXPECT_EQ(log.find(data_log::kLastLine), std::string::npos);
  gaugehost::DataLog parsed;
  ASSERT_TRUE(gaugehost::parse_data_log("log", log, parsed, error)) << error;
  EXPECT_FALSE(parsed.cut) << "no row cut in the middle";
  EXPECT_FALSE(parsed.ended);
  EXPECT_GT(parsed.rows.size(), 60u);
  for (std::size_t i = 0; i < parsed.rows.size(); ++i) {
    EXPECT_EQ(parsed.at(i, gaugehost::LogColumn::kIndex), static_cast<double>(i)) << "row " << i;
  }
  ASSERT_EQ(told.notices.size(), 1u);
  EXPECT_NE(told.notices[0].find("flight.scn:9: the recording on us stopped without a click"),
            std::string::npos)
      << told.notices[0];
  EXPECT_TRUE(gaugehost::write_chart((folder.path() / data_log::kFileName).string(),
                                     (folder.path() / "chart.svg").string(), error))
      << error;
}

// A recording the file system stops part-way is given up as a failed start is: the file ends
// with its last whole line, the icons show that nothing records, and the row counter counts on
// from 0. The system refuses a row (a limit on file sizes a little past the file's size at the
// row's sample) or the last line (a limit at the file's size when the stop is clicked).
TEST(CorvaneFileFaults, ARecordingGivenUpCountsOnFromZero) {
  const struct {
    const char* what;
    bool at_the_stop;     // the last line refused, else the next row
    const char* counter;  // the row counter on the update that gives the recording up
    const char* next;     // and after the next sample
  } cases[] = {
      // The sample that could not be written is counted, from 0.
      {"a row refused", false, "    1", "    2"},
      {"the last line refused", true, "    0", "    1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const int descriptors = open_descriptors();
    Corvane corvane;
    gaugehost::Gauge* us = corvane.install("us");
    ASSERT_NE(us, nullptr);
    int tick = 0;
    const auto fly_to = [&](int last) {
      while (tick <= last) corvane.update_at(tick++);
    };
    fly_to(27);  // three samples counted
    ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
    fly_to(36);  // row 3
    ASSERT_EQ(corvane.text(us, {1, 1}), "    4");
    const std::string whole = folder.read(data_log::kFileName);
    with_room_for(whole.size() + (c.at_the_stop ? 0 : 10), [&] {
      if (c.at_the_stop) {
        ASSERT_TRUE(corvane.click(us, kPlayX, kPlayY));
        fly_to(37);
      } else {
        fly_to(45);  // the sample of row 4
      }
    });
    EXPECT_EQ(corvane.text(us, {1, 1}), c.counter);
    EXPECT_EQ(corvane.play_icon(us), 0x2001u);
    EXPECT_EQ(corvane.pause_icon(us), 0x2101u);
    EXPECT_EQ(folder.read(data_log::kFileName), whole) << "the file ends with row 3";
    fly_to(tick + 8);
    EXPECT_EQ(corvane.text(us, {1, 1}), c.next);
    EXPECT_EQ(open_descriptors(), descriptors) << "the file is closed";
  }
}

// A previous log that cannot be kept under a new name stays as it is, and no recording starts:
// the click does what a failed open does, and gaugehost says so.
TEST(CorvaneFileFaults, APreviousLogThatCannotBeKeptIsNotDestroyed) {
  ScratchFolder folder;
  std::ofstream(folder.path() / data_log::kFileName) << "an older flight\n";
  const Told told = run_flight(folder, "gauge us\nrun 19\nclick 55 9\nrun 9\n", [](auto run) {
    refuse_links = true;
    run();
    refuse_links = false;
  });
  ASSERT_TRUE(told.ran) << told.error;
  EXPECT_EQ(folder.read(data_log::kFileName), "an older flight\n");
  EXPECT_EQ(folder.read("data_log-001.txt"), "(missing)");
  ASSERT_EQ(told.notices.size(), 1u);
  EXPECT_NE(told.notices[0].find("flight.scn:4: the click at 55,9 of us did not start a recording"),
            std::string::npos)
      << told.notices[0];
}

TEST(CorvaneFileFaults, ManyRecordingsKeepEveryOneAndLeaveNoOpenFiles) {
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
  // Every recording before the last is kept, in order; the last is data_log.txt, holding its own
  // rows only, numbered on from the samples counted before it.
  for (int i = 1; i < kRecordings; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, data_log::kKeptFileFormat, i);
    const std::string kept = folder.read(name);
    ASSERT_EQ(kept.substr(kept.size() - 14), "End recording\n") << name;
  }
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
