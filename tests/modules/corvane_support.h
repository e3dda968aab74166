// What the corvane tests share: the module loaded through the host core with any of its gauges
// installed, positions on the panels' readout grid, and a scratch folder to record in.

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/core.h"
#include "support/gauge_driver.h"
#include "support/scratch_dir.h"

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
class Corvane : public ModuleDriver {
 public:
  explicit Corvane(bool data_block = true) : ModuleDriver(data_block) {
    module_ = load("corvane.gau");
  }

  bool loaded() const { return module_ != nullptr; }
  gaugehost::Module* module() { return module_; }
  void unload() {
    ModuleDriver::unload(module_);
    module_ = nullptr;
  }

  using ModuleDriver::install;
  // The gauge of corvane by name, installed.
  gaugehost::Gauge* install(const std::string& name) { return install(module_, name); }

  ELEMENT_STRING* readout(gaugehost::Gauge* g, int x, int y) const {
    return reinterpret_cast<ELEMENT_STRING*>(driver().string_at(*g, x, y));
  }
  ELEMENT_STRING* readout(gaugehost::Gauge* g, Cell c) const { return readout(g, c.x(), c.y()); }

  using ModuleDriver::colour;
  using ModuleDriver::text;
  std::string text(gaugehost::Gauge* g, Cell c) const { return text(g, c.x(), c.y()); }
  GAUGE_COLOUR colour(gaugehost::Gauge* g, Cell c) const { return colour(g, c.x(), c.y()); }

  uint32_t play_icon(gaugehost::Gauge* g) const { return icon_shows(g, 51, 4); }
  uint32_t pause_icon(gaugehost::Gauge* g) const { return icon_shows(g, 63, 4); }

 private:
  gaugehost::Module* module_ = nullptr;
};

// A fresh folder that is the current folder while the object lives; the previous current folder
// is restored and the folder removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    std::filesystem::current_path(dir_.path(), error);
    if (error) ADD_FAILURE() << "cannot enter " << dir_.path().string() << ": " << error.message();
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

  // The bytes of a file in the folder, or "(missing)".
  std::string read(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    if (!in) return "(missing)";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  std::filesystem::path previous_ = std::filesystem::current_path();
  ScratchDir dir_{"corvane-test"};
};

}  // namespace corvane_test
