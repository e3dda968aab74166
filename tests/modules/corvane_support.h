// What the corvane tests share: the module loaded through the host core with any of its gauges
// installed, positions on the panels' readout grid, and a scratch folder to record in.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core.h"
#include "support/module_path.h"

namespace corvane_test {

constexpr GAUGE_COLOUR kGreen = 0x00FF00;
constexpr GAUGE_COLOUR kYellow = 0x00FFFF;
constexpr GAUGE_COLOUR kRed = 0x0000FF;

const std::vector<std::string> kPanels = {"us", "gr", "gb", "ru", "kt"};
const std::vector<std::string> kSingles = {"airspeed",    "radar_alt", "gun_ammo",
                                           "cannon_ammo", "gforce",    "mach",
                                           "cg_pct",      "hp",        "elevator"};

// The record area over the play icon, and a point on the pause icon beside it.
constexpr int kPlayX = 55, kPlayY = 9;
constexpr int kPauseX = 66, kPauseY = 9;

// A grid position: columns 1 to 7 at x = 4, 76, ..., 436; rows 1 to 6 at y = 4, 17, ..., 69.
struct Cell {
  int column, row;
  int x() const { return 4 + 72 * (column - 1); }
  int y() const { return 4 + 13 * (row - 1); }
};

// Lines of a text file as the module writes them: "\n" becomes CR LF in Windows text mode.
#if defined(_WIN32)
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

inline std::string lines(const std::vector<std::string>& each) {
  std::string out;
  for (const std::string& line : each) out += line + kLineEnd;
  return out;
}

// corvane.gau loaded into a host of its own, with the gauges a test installs.
class Corvane {
 public:
  explicit Corvane(bool data_block = true) {
    host_.supply_data_block(data_block);
    std::string error;
    module_ = host_.load(module_path("corvane.gau"), error);
    if (module_ == nullptr) ADD_FAILURE() << error;
  }

  bool loaded() const { return module_ != nullptr; }
  gaugehost::Host& host() { return host_; }
  gaugehost::Module* module() { return module_; }

  // The gauge by name, installed.
  gaugehost::Gauge* install(const std::string& name) {
    if (module_ == nullptr) return nullptr;
    gaugehost::Gauge* g = host_.gauge(module_, name);
    if (g == nullptr) {
      ADD_FAILURE() << "corvane has no gauge " << name;
      return nullptr;
    }
    host_.install(g);
    return g;
  }

  void set(uint32_t token, FLOAT64 value) { host_.set_var(token, value); }
  void word(std::size_t index, int32_t value) { host_.set_word(index, value); }

  // Update cycles, each followed by a check that no text overran its buffer.
  void update(int times = 1) {
    for (int i = 0; i < times; ++i) {
      host_.update_cycle();
      for (const std::string& problem : host_.check_texts()) ADD_FAILURE() << problem;
    }
  }
  // One update cycle at the given tick count.
  void update_at(FLOAT64 tick) {
    set(TICK18, tick);
    update();
  }

  ELEMENT_STRING* readout(gaugehost::Gauge* g, int x, int y) const {
    return reinterpret_cast<ELEMENT_STRING*>(host_.string_at(g, x, y));
  }
  ELEMENT_STRING* readout(gaugehost::Gauge* g, Cell c) const { return readout(g, c.x(), c.y()); }

  std::string text(gaugehost::Gauge* g, Cell c) const { return text(g, c.x(), c.y()); }
  std::string text(gaugehost::Gauge* g, int x, int y) const {
    const ELEMENT_STRING* e = readout(g, x, y);
    if (e == nullptr) return "(none)";
    return e->string ? e->string : "(no buffer)";
  }
  GAUGE_COLOUR colour(gaugehost::Gauge* g, Cell c) const {
    const ELEMENT_STRING* e = readout(g, c);
    return e ? e->look.fg_color : 0xFFFFFFFF;
  }

  // The icon at (x, y) and the bitmap it shows after the last update, 0 for none.
  uint32_t icon_shows(gaugehost::Gauge* g, int x, int y) const {
    for (const gaugehost::ElementView& view : host_.elements(g)) {
      const ELEMENT_HEADER* e = view.element;
      if (e->element_type != GAUGE_ELEMENT_ICON || e->position.x != x || e->position.y != y) {
        continue;
      }
      const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(e);
      return icon->image_index < 0 ? 0 : e->resource_id + icon->image_index;
    }
    return 0xFFFFFFFF;
  }
  uint32_t play_icon(gaugehost::Gauge* g) const { return icon_shows(g, 51, 4); }
  uint32_t pause_icon(gaugehost::Gauge* g) const { return icon_shows(g, 63, 4); }

  bool click(gaugehost::Gauge* g, int x, int y) { return host_.click(g, x, y); }

 private:
  gaugehost::Host host_;
  gaugehost::Module* module_ = nullptr;
};

// A fresh folder that is the current folder while the object lives; the previous current folder
// is restored and the folder removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    const auto base = std::filesystem::temp_directory_path(error);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = base / ("corvane-test-" + std::to_string(stamp) + "-" + std::to_string(attempt));
      if (std::filesystem::create_directory(path_, error)) break;
    }
    std::filesystem::current_path(path_, error);
    if (error) ADD_FAILURE() << "cannot enter " << path_.string() << ": " << error.message();
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The bytes of a file in the folder, or "(missing)".
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) return "(missing)";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace corvane_test
