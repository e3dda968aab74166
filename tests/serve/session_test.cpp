// The workbench's session over the host: clicks go through the switch watch as a script's do,
// so a recording that did not start is told as a notice the page can show.

#include "host/serve/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/base/files.h"
#include "host/flights/live_socket.h"
#include "host/flights/live_source.h"
#include "host/serve/host_thread.h"
#include "host/serve/host_values.h"
#include "host/serve/json.h"
#include "host/serve/log_data.h"
#include "support/module_copy.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using gaugehost::serve::Notice;
using gaugehost::serve::Session;

// A fresh current folder for the recorder, with what `lay` puts under the log's name.
class RecorderFolder {
 public:
  explicit RecorderFolder(const std::function<void(const fs::path& log)>& lay) {
    lay(dir_.path() / gaugehost::serve::log_file_name());
    fs::current_path(dir_.path());
  }
  ~RecorderFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }

 private:
  fs::path previous_ = fs::current_path();
  ScratchDir dir_{"session-test"};
};

// The log's name taken by a folder, so that no recording can start, whoever runs the test.
void folder_in_its_place(const fs::path& log) { fs::create_directory(log); }

TEST(SessionNotices, AClickThatStartsNoRecordingIsTold) {
  RecorderFolder folder(folder_in_its_place);
  Session session(module_path(""));
  std::string error;
  ASSERT_TRUE(session.gauges().open("corvane!us", error)) << error;
  session.update();
  EXPECT_TRUE(session.notices().empty());

  ASSERT_TRUE(session.gauges().click("corvane!us", 55, 9, error)) << error;
  session.update();
  const std::vector<Notice> told = session.notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].number, 1u);
  EXPECT_NE(told[0].text.find("the click at 55,9 of us did not start a recording"),
            std::string::npos)
      << told[0].text;

  // Only the latest are kept, numbered on.
  for (std::size_t i = 0; i < Session::kMostNotices; ++i) {
    ASSERT_TRUE(session.gauges().click("corvane!us", 55, 9, error));
    session.update();
  }
  const std::vector<Notice> kept = session.notices();
  ASSERT_EQ(kept.size(), Session::kMostNotices);
  EXPECT_EQ(kept.front().number, 2u);
  EXPECT_EQ(kept.back().number, Session::kMostNotices + 1);
}

// A script that waits for a live sender tells where it listens as it starts waiting, not once it
// is done: here the sender learns the port from that notice alone.
TEST(SessionScripts, ALiveLinkToldWhereItListensWhileTheScriptWaits) {
  ScratchDir dir("session-live-script");
  const fs::path script = dir.path() / "live.scn";
  std::ofstream(script) << "live 0 for 1\n";
  Session session(module_path(""));
  std::string output;
  std::string error;
  std::vector<std::string> told;
  const bool ran = session.run_script(script.string(), output, error, [&](const std::string& text) {
    told.push_back(text);
    const std::string listening = "live: listening on 127.0.0.1:";
    const std::size_t at = text.find(listening);
    if (at == std::string::npos) return;
    gaugehost::DatagramSocket sender;
    std::string why;
    ASSERT_TRUE(sender.open(gaugehost::Endpoint{}, why)) << why;
    std::string sample = "10";
    for (std::size_t i = 1; i < gaugehost::live_protocol_columns().size(); ++i) sample += ",1";
    const gaugehost::Endpoint to{"127.0.0.1", std::stoi(text.substr(at + listening.size()))};
    ASSERT_TRUE(sender.send(to, sample.data(), sample.size(), why)) << why;
  });
  EXPECT_TRUE(ran) << error;
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[1].find("1 samples, 1 of them shown"), std::string::npos) << told[1];
}

// The server reads the log while corvane may start the next one (a page of rows, a download, the
// flight model laid against it): a reader that has it open stands in no recording's way, which
// keeps the log before under a new name.
TEST(SessionLog, ARecordingStartsWhileTheLogIsRead) {
  const std::string log = gaugehost::serve::log_file_name();
  const struct {
    const char* reader;
    std::function<std::shared_ptr<void>()> open;
  } cases[] = {
      {"the pages and the download",
       [&] {
         auto file = std::make_shared<gaugehost::ReadOnlyFile>(log);
         EXPECT_TRUE(*file);
         return file;
       }},
      {"the lines of the model's course",
       [&] {
         auto lines = std::make_shared<gaugehost::LineReader>();
         std::string error;
         EXPECT_TRUE(lines->open(log, error)) << error;
         return lines;
       }},
  };
  for (const auto& c : cases) {
    RecorderFolder folder([](const fs::path& path) { std::ofstream(path) << "a log before\n"; });
    Session session(module_path(""));
    std::string error;
    ASSERT_TRUE(session.gauges().open("corvane!us", error)) << error;
    session.update();
    const std::shared_ptr<void> held = c.open();
    ASSERT_TRUE(session.gauges().click("corvane!us", 55, 9, error)) << error;
    session.update();
    for (const Notice& n : session.notices()) ADD_FAILURE() << c.reader << ": " << n.text;
    EXPECT_TRUE(fs::exists("data_log-001.txt")) << c.reader << ": the log before is kept";
    ASSERT_TRUE(session.gauges().click("corvane!us", 55, 9, error)) << error;  // the recording ends
    session.update();
  }
}

// The live link as the workbench drives it: each sample is applied once, by the update after it
// arrived, and an update with no new sample leaves what was set by hand as it is.
TEST(SessionLive, EachSampleIsAppliedOnceThroughTheFeed) {
  Session session(module_path(""));
  std::string error;
  ASSERT_TRUE(session.transport().start_live("127.0.0.1:0", error)) << error;
  const int port = session.transport().live_status()->port;
  ASSERT_GT(port, 0);
  EXPECT_EQ(session.transport().live_status()->state, "waiting");

  const std::uint32_t altitude = *gaugehost::serve::variable_token("ALTITUDE");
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
      if (session.transport().apply_live()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };

  send(10, 1000);
  ASSERT_TRUE(apply_when_arrived());
  EXPECT_NEAR(session.var(altitude), 304.8, 1e-6);
  session.set_var(altitude, 5);
  EXPECT_FALSE(session.transport().apply_live()) << "no new sample: nothing is applied";
  EXPECT_EQ(session.var(altitude), 5);

  send(10, 2000);  // the same sim time: refused as repeated
  send(11, 3000);
  ASSERT_TRUE(apply_when_arrived());
  EXPECT_NEAR(session.var(altitude), 914.4, 1e-6);
  const gaugehost::serve::LiveStatus status = *session.transport().live_status();
  EXPECT_EQ(status.state, "live");
  EXPECT_EQ(status.shown, 2);
  EXPECT_EQ(status.received, 3);
  EXPECT_EQ(status.refused[6], (std::pair<std::string, long long>("repeated", 1)));

  // Stopped, the port is free to listen on again.
  session.transport().stop_live();
  EXPECT_FALSE(session.transport().live_status());
  EXPECT_FALSE(session.transport().apply_live());
  ASSERT_TRUE(session.transport().start_live("127.0.0.1:" + std::to_string(port), error)) << error;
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
    session.files().load_all();
    std::string png;
    EXPECT_FALSE(session.gauges().bitmap_png("tessory", 0x1000, png, error));
    EXPECT_NE(error.find("bitmap resource 4096 of "), std::string::npos) << error;
    EXPECT_NE(error.find(" is broken: only uncompressed 8-bit bitmaps are supported"),
              std::string::npos)
        << error;
    EXPECT_FALSE(session.gauges().bitmap_png("tessory", 0x7777, png, error));
    EXPECT_NE(error.find("no bitmap resource 30583 in "), std::string::npos) << error;
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

// ---- The transport: one play state for the host and a replay ----

using gaugehost::serve::GaugeState;
using gaugehost::serve::HostThread;
using gaugehost::serve::Json;

// A turning flight: the bank swings at a rate that changes, so that the panel's rate readouts,
// which look half a second back, differ from row to row; PITCH is given in every fifth row only,
// so a row leaves it as the rows before set it.
std::string turning_track(int rows) {
  std::ostringstream out;
  out << "BANK,HEADING,ALTITUDE,PITCH,w175\n";
  for (int r = 0; r < rows; ++r) {
    out << 40 * std::sin(r / 9.0) << "," << std::fmod(350 + r * 1.7, 360) << "," << 1000 + 3 * r
        << ",";
    if (r % 5 == 0) out << r / 10.0;
    out << "," << 11000 + 40 * r << "\n";
  }
  return out.str();
}

// What every open gauge shows, and the tick, as one text to compare.
std::string shown(gaugehost::serve::Session& session) {
  std::ostringstream out;
  out << "tick " << session.tick() << "\n";
  for (const GaugeState& g : session.gauges().states()) {
    for (const auto& e : g.elements) {
      out << g.id << " " << e.text << " " << e.fg << "/" << e.bg << " " << e.shown << "\n";
    }
  }
  return out.str();
}

// What the us panel shows, and the tick, as one text: from the workbench, and from a dump.
std::string us_panel(gaugehost::serve::Session& session) {
  std::ostringstream out;
  out << "tick " << session.tick() << "\n";
  for (const GaugeState& g : session.gauges().states()) {
    if (g.id != "corvane!us") continue;
    for (const auto& e : g.elements) {
      if (e.has_text) out << "\"" << e.text << "\"\n";
    }
  }
  return out.str();
}

std::string us_panel_of_dump(const std::string& dump) {
  std::istringstream lines(dump);
  std::ostringstream out;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tick = line.find(") tick ");
    if (line.rfind("gauge us ", 0) == 0 && tick != std::string::npos) {
      out << "tick " << line.substr(tick + 7) << "\n";
    } else if (line.find(" string at ") != std::string::npos) {
      out << line.substr(line.find('"')) << "\n";
    }
  }
  return out.str();
}

// The us panel after a script replays rows [0, row) of a track: the modules loaded, the gauges
// opened as the workbench has them, and `replay` to just before the row's time.
std::string us_panel_after_script(const std::string& track, std::size_t row) {
  std::ofstream(track + ".scn") << "load corvane.gau\nload tessory.gau\ngauge us\ngauge tessory\n"
                                << "replay " << track << " to " << (row - 0.5) / 18
                                << "\ndump us\n";
  Session session(module_path(""));
  std::string output;
  std::string error;
  EXPECT_TRUE(session.run_script(track + ".scn", output, error)) << error;
  return us_panel_of_dump(output);
}

// The host thread over a session with the us panel and tessory open and the track loaded; a job
// runs on it as a request's does.
// The track is written to a file too, for a script to replay.
class Transport : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(track_file_) << turning_track(kRows); }
  // Only one host drives the modules at a time: a script that replays the track runs before.
  void start_engine() {
    auto session = std::make_unique<Session>(module_path(""));
    std::string error;
    ASSERT_TRUE(session->gauges().open("corvane!us", error)) << error;
    ASSERT_TRUE(session->gauges().open("tessory!tessory", error)) << error;
    const auto id = session->tracks().add("turning.csv", turning_track(kRows), error);
    ASSERT_TRUE(id) << error;
    track_ = *id;
    engine_ = std::make_unique<HostThread>(std::move(session), false);
    engine_->start();
  }

  // Runs work on the host thread; what it returns, once the snapshot after it is published.
  std::string job(const std::function<std::string(HostThread&, Session&)>& work) {
    std::string result;
    const std::uint64_t before = engine_->latest()->sequence;
    const bool ran = engine_->call([&](Session& session) { result = work(*engine_, session); },
                                   std::chrono::seconds(60));
    EXPECT_TRUE(ran);
    engine_->wait_newer(before, std::chrono::seconds(5));
    return result;
  }
  Json state() const { return Json::parse(engine_->latest()->json); }

  static constexpr int kRows = 120;
  RecorderFolder folder_{folder_in_its_place};
  const std::string track_file_ = "turning.csv";
  int track_ = 0;
  std::unique_ptr<HostThread> engine_;
};

TEST_F(Transport, PausingPausesTheReplayAndAScrubShowsWhatAReplayToItsRowShows) {
  std::string error;
  // From the end of the replay, each way of moving shows what the replay showed at the row it
  // lands on, and what a script shows that replays the track to that row (made first, before
  // the workbench's host).
  struct Case {
    const char* what;
    std::function<bool(HostThread&, std::string&)> move;
    std::size_t row;  // where it lands
  };
  const Case cases[] = {
      {"scrub back, paused", [](HostThread& e, std::string&) { return e.scrub(50); }, 50},
      {"scrub forward, paused", [](HostThread& e, std::string&) { return e.scrub(90); }, 90},
      {"scrub back to a row near the start", [](HostThread& e, std::string&) { return e.scrub(3); },
       3},
      {"scrub to a time: the last row at or before 2.5 s",
       [](HostThread& e, std::string&) { return e.scrub_to_seconds(2.5); }, 46},
      {"step back", [](HostThread& e, std::string& why) { return e.step(-1, why); }, 45},
      {"step back 10", [](HostThread& e, std::string& why) { return e.step(-10, why); }, 35},
      {"step forward", [](HostThread& e, std::string& why) { return e.step(1, why); }, 36},
      {"scrub to the end", [](HostThread& e, std::string&) { return e.scrub(kRows); }, kRows},
      {"scrub to the start", [](HostThread& e, std::string&) { return e.scrub(0); }, 0},
  };
  std::map<std::size_t, std::string> scripted;
  for (const Case& c : cases) {
    if (c.row > 0) scripted[c.row] = us_panel_after_script(track_file_, c.row);
  }
  start_engine();
  // The gauges after a replay of rows [0, row), played update by update from the track's start.
  std::vector<std::string> replayed(kRows + 1);
  job([&](HostThread& engine, Session& session) {
    // The modules have seen other updates before the replay: what they remember of them must not
    // show in it.
    session.set_var(*gaugehost::serve::variable_token("BANK"), 70);
    EXPECT_TRUE(engine.step(25, error)) << error;
    EXPECT_TRUE(engine.select_track(track_));
    replayed[0] = shown(session);
    for (int row = 1; row <= kRows; ++row) {
      EXPECT_TRUE(engine.step(1, error)) << error;
      replayed[row] = shown(session);
    }
    return "";
  });
  EXPECT_NE(replayed[60], replayed[61]) << "the track should move the gauges from row to row";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string now = job([&](HostThread& engine, Session& session) {
      std::string why;
      EXPECT_TRUE(c.move(engine, why)) << why;
      return shown(session);
    });
    const Json replay = state()["replay"];
    EXPECT_EQ(replay["row"], c.row);
    EXPECT_EQ(replay["playing"], false);
    if (c.row == 0) {
      // Before the first row, the columns are as they were and the tick is the start's.
      EXPECT_EQ(now.substr(0, now.find('\n')), replayed[0].substr(0, replayed[0].find('\n')));
    } else {
      EXPECT_EQ(now, replayed[c.row]);
      // The script's replay: the data log's row counter and the tick too.
      EXPECT_EQ(job([](HostThread&, Session& session) { return us_panel(session); }),
                scripted[c.row]);
    }
  }

  // Played, then paused: the host and the replay both say paused, and the play head stays.
  job([](HostThread& engine, Session&) {
    engine.set_running(true);
    return "";
  });
  for (int i = 0; i < 500 && state()["replay"]["row"] < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(state()["replay"]["playing"], true);
  EXPECT_EQ(state()["running"], true);
  job([](HostThread& engine, Session&) {
    engine.set_running(false);
    return "";
  });
  const Json paused = state();
  EXPECT_EQ(paused["running"], false);
  EXPECT_EQ(paused["replay"]["playing"], false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(state()["replay"]["row"], paused["replay"]["row"]) << "the replay moved while paused";
}

// At its last row a replay has nothing more to play: the host pauses rather than run on (as
// fast as possible, a core at full load) with the flight's last values.
TEST_F(Transport, AReplayThatReachesItsLastRowPausesTheHost) {
  start_engine();
  using gaugehost::serve::Speed;
  struct Case {
    const char* what;
    std::function<void(HostThread&)> play;
  };
  const Case cases[] = {
      {"played as fast as possible",
       [](HostThread& e) {
         e.set_speed(Speed::kFast);
         e.set_running(true);
       }},
      {"scrubbed to its end while playing in real time",
       [](HostThread& e) {
         e.set_speed(Speed::kRealTime);
         e.set_running(true);
         e.scrub(kRows);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    job([&](HostThread& engine, Session&) {
      EXPECT_TRUE(engine.select_track(track_));
      c.play(engine);
      return "";
    });
    for (int i = 0; i < 100 && !state()["replay"]["ended"].get<bool>(); ++i) {
      engine_->wait_newer(engine_->latest()->sequence, std::chrono::milliseconds(100));
    }
    const Json ended = state();
    EXPECT_EQ(ended["replay"]["ended"], true);
    EXPECT_EQ(ended["running"], false);
    engine_->wait_newer(engine_->latest()->sequence, std::chrono::milliseconds(300));
    EXPECT_EQ(state()["updates"], ended["updates"]) << "updates ran on after the replay's end";
  }
}

TEST_F(Transport, StepsBackStopAtTheStartAndNeedAReplay) {
  std::string why;
  start_engine();
  job([&](HostThread& engine, Session&) {
    EXPECT_FALSE(engine.step(-1, why)) << "no track chosen";
    EXPECT_NE(why.find("only a replay steps back"), std::string::npos) << why;
    EXPECT_TRUE(engine.select_track(track_));
    EXPECT_FALSE(engine.step(-1, why));
    EXPECT_EQ(why, "the replay is at its start");
    EXPECT_TRUE(engine.step(3, why));
    EXPECT_TRUE(engine.step(-10, why)) << "back past the start lands on it";
    EXPECT_FALSE(engine.scrub(kRows + 1));
    return "";
  });
  EXPECT_EQ(state()["replay"]["row"], 0);
}

}  // namespace
