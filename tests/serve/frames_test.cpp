// Frames as the workbench's server sends them: at a size that is no whole multiple of the gauge's,
// the frame is the script's snapshot at that size, pixel for pixel (Windows build); and the state
// says a gauge has a new picture only when what it shows changed (both builds).

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/host_variables.h"
#include "host/serve/host_thread.h"
#include "host/serve/json.h"
#include "support/module_path.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using gaugehost::serve::HostThread;
using gaugehost::serve::Session;

constexpr auto kWait = std::chrono::milliseconds(20000);

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};

std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Any 8-bit RGB or RGBA PNG without interlace, whatever filters its rows use: the server's own
// encoder and the imaging library that snapshot writes through choose differently.
::testing::AssertionResult decode(const std::string& png, Image& out) {
  if (png.size() < 8 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
    return ::testing::AssertionFailure() << "no PNG signature";
  }
  std::string idat;
  int channels = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      out.width = be32(png, at + 8);
      out.height = be32(png, at + 12);
      const std::string form = png.substr(at + 16, 5);
      if (form == std::string("\x08\x02\x00\x00\x00", 5)) channels = 3;
      if (form == std::string("\x08\x06\x00\x00\x00", 5)) channels = 4;
    } else if (type == "IDAT") {
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (channels == 0) return ::testing::AssertionFailure() << "not 8-bit RGB or RGBA";
  const std::size_t stride = out.width * channels;
  std::vector<Bytef> raw((stride + 1) * out.height);
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) != Z_OK ||
      size != raw.size()) {
    return ::testing::AssertionFailure() << "the image data does not inflate to its size";
  }
  std::vector<int> previous(stride, 0);
  std::vector<int> row(stride);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const Bytef* in = raw.data() + y * (stride + 1);
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      const int predicted = in[0] == 1   ? a
                            : in[0] == 2 ? b
                            : in[0] == 3 ? (a + b) / 2
                            : in[0] == 4 ? paeth(a, b, c)
                                         : 0;
      row[i] = (in[1 + i] + predicted) & 0xFF;
    }
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const int* p = &row[x * channels];
      out.pixels.push_back((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
    }
    previous = row;
  }
  return ::testing::AssertionSuccess();
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A paused host thread over the shipped modules, and a folder for a script and its snapshot.
class PausedHost : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<HostThread>(std::make_unique<Session>(module_path("")), false);
    engine_->start();
  }
  void TearDown() override { engine_->stop(); }

  // Runs a script on the host thread, as serve runs one given on its command line.
  void run(const std::string& text) {
    const fs::path path = scratch_.path() / "frames.scn";
    std::ofstream(path, std::ios::binary) << text;
    bool ok = false;
    std::string output;
    std::string error;
    ASSERT_TRUE(engine_->call(
        [&](Session& session) { ok = session.run_script(path.string(), output, error); }, kWait));
    ASSERT_TRUE(ok) << error;
  }

  // The per-gauge pictures of the state published after a job (paused, one follows each).
  gaugehost::serve::Json pictures() {
    const std::uint64_t before = engine_->latest()->sequence;
    EXPECT_TRUE(engine_->call([](Session&) {}, kWait));
    const auto published = engine_->wait_newer(before, kWait);
    EXPECT_GT(published->sequence, before);
    return gaugehost::serve::Json::parse(published->json)["pictures"];
  }

  ScratchDir scratch_{"frames-test"};
  std::unique_ptr<HostThread> engine_;
};

TEST_F(PausedHost, AFrameAtAnOddSizeIsTheSnapshotAtThatSize) {
  if (!gaugehost::serve::GaugeViews::can_render()) GTEST_SKIP() << "this build draws no frames";
  run("load corvane.gau\ngauge us\nset BANK -45\nset PITCH -4.5\nset VERTICAL_SPEED -1200\n"
      "run 3\nsnapshot \"" +
      (scratch_.path() / "us.png").generic_string() + "\" width 762 height 128\n");
  std::string png;
  std::uint64_t at = 0;
  std::string error;
  ASSERT_EQ(engine_->frame("corvane!us", {1, 762, 128}, 0, png, at, error, kWait),
            HostThread::FrameResult::kDrawn)
      << error;
  Image frame;
  Image snapshot;
  ASSERT_TRUE(decode(png, frame));
  ASSERT_TRUE(decode(read_whole(scratch_.path() / "us.png"), snapshot));
  EXPECT_EQ(frame.width, 762u);
  EXPECT_EQ(frame.height, 128u);
  ASSERT_EQ(frame.pixels.size(), snapshot.pixels.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i)
    differ += frame.pixels[i] != snapshot.pixels[i];
  EXPECT_EQ(differ, 0u) << "pixels of the frame that are not the snapshot's";

  // A width alone keeps the gauge's proportions, as in a panel configuration.
  ASSERT_EQ(engine_->frame("corvane!us", {1, 762, 0}, 0, png, at, error, kWait),
            HostThread::FrameResult::kDrawn)
      << error;
  ASSERT_TRUE(decode(png, frame));
  EXPECT_EQ(frame.height, 128u) << "508 x 85 at 762 wide: 127.5, rounded";
}

TEST_F(PausedHost, AGaugeHasANewPictureOnlyWhenWhatItShowsChanged) {
  const std::string gauge = "corvane!airspeed";
  const auto step = [this](int updates) {
    std::string error;
    ASSERT_TRUE(engine_->call([&](Session&) { engine_->step(updates, error); }, kWait)) << error;
  };
  const auto airspeed = [this](double knots) {
    ASSERT_TRUE(engine_->call(
        [this, knots](Session& session) {
          session.set_var(gauge_host_variable(std::string_view("TRUE_AIRSPEED"))->token, knots);
          std::string error;
          engine_->step(1, error);
        },
        kWait));
  };
  // The airspeed gauge shows one readout of one variable (the us panel's row counter would
  // move on by itself).
  run("load corvane.gau\ngauge airspeed\nset TRUE_AIRSPEED 200\nrun 2\n");
  const auto first = pictures()[gauge].get<std::uint64_t>();
  ASSERT_GT(first, 0u);
  step(5);
  EXPECT_EQ(pictures()[gauge].get<std::uint64_t>(), first) << "the same inputs";

  std::string a;
  std::string b;
  std::uint64_t at_a = 0;
  std::uint64_t at_b = 0;
  std::string error;
  if (gaugehost::serve::GaugeViews::can_render()) {
    // The frame kept at a size is sent again while the picture stands, as new as the host's
    // count.
    ASSERT_EQ(engine_->frame(gauge, {2, 0, 0}, 0, a, at_a, error, kWait),
              HostThread::FrameResult::kDrawn);
    step(3);
    ASSERT_EQ(engine_->frame(gauge, {2, 0, 0}, at_a + 1, b, at_b, error, kWait),
              HostThread::FrameResult::kDrawn);
    EXPECT_TRUE(a == b) << "the frame kept is sent again " << at_a << " " << at_b << " " << a.size()
                        << " " << b.size() << " " << pictures().dump();
    EXPECT_EQ(at_b, at_a + 3);
  }

  airspeed(300);
  const auto changed = pictures()[gauge].get<std::uint64_t>();
  EXPECT_GT(changed, first) << "the airspeed changed";
  EXPECT_EQ(changed, engine_->latest()->picture) << "as of the update that changed it";
  if (gaugehost::serve::GaugeViews::can_render()) {
    ASSERT_EQ(engine_->frame(gauge, {2, 0, 0}, at_b + 1, b, at_b, error, kWait),
              HostThread::FrameResult::kDrawn);
    EXPECT_TRUE(a != b) << "drawn anew";
  }

  ASSERT_TRUE(engine_->call(
      [&gauge](Session& session) {
        std::string reason;
        session.gauges().close(gauge, reason);
      },
      kWait));
  EXPECT_FALSE(pictures().contains(gauge)) << "a closed gauge has no picture";
}

// Screens that show a gauge at one size at once, as eight cockpits do at each new picture: one
// drawing of it, whose frame every screen gets; another size is drawn once more.
TEST_F(PausedHost, ScreensAtOneSizeShareOneDrawingOfEachPicture) {
  if (!gaugehost::serve::GaugeViews::can_render()) GTEST_SKIP() << "this build draws no frames";
  run("load corvane.gau\ngauge us\nset BANK 20\nrun 2\n");
  const std::uint64_t now = engine_->latest()->picture;
  const auto screens = [&](const gaugehost::DrawSize& size) {
    const std::uint64_t before = engine_->frames_drawn();
    std::vector<std::string> frames(8);
    std::vector<HostThread::FrameResult> results(frames.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      threads.emplace_back([&, i] {
        std::uint64_t at = 0;
        std::string error;
        results[i] = engine_->frame("corvane!us", size, now, frames[i], at, error, kWait);
      });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(results[i], HostThread::FrameResult::kDrawn) << "screen " << i;
      EXPECT_TRUE(frames[i] == frames[0]) << "screen " << i << " got another frame";
    }
    return engine_->frames_drawn() - before;
  };
  EXPECT_EQ(screens({1, 762, 128}), 1u) << "drawings for eight screens at one size";
  EXPECT_EQ(screens({1, 762, 128}), 0u) << "the picture unchanged: the frame kept";
  EXPECT_EQ(screens({1, 1016, 171}), 1u) << "another size";
}

// A reloaded module may draw other bitmaps from elements that show the same: its gauges count as
// drawn anew, so that a page fetches them again rather than keep the old module's picture.
TEST_F(PausedHost, AReloadedModulesGaugesHaveANewPicture) {
  const std::string gauge = "corvane!airspeed";
  run("load corvane.gau\ngauge airspeed\nset TRUE_AIRSPEED 200\nrun 2\n");
  const auto before = pictures()[gauge].get<std::uint64_t>();
  ASSERT_TRUE(engine_->call([this](Session&) { engine_->module_reloaded(); }, kWait));
  EXPECT_GT(pictures()[gauge].get<std::uint64_t>(), before);
}

}  // namespace
