// The panel configuration the server holds: read at start from `serve --panel FILE`, with each
// window's file= bitmap from the configuration's own folder, or the one a workbench page sent
// last. The cockpit shows its windows; the bitmaps are served as they are in the folder.

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel_config.h"

namespace gaugehost::serve {

struct HeldPanel {
  std::vector<PanelWindow> windows;
  // Per window, the bytes of its background bitmap, "" when it has none or it was not found;
  // and why it was not, "" otherwise.
  std::vector<std::string> backgrounds;
  std::vector<std::string> background_problems;
  std::string source;  // the file it was read from, "" for one a page sent
};

constexpr std::size_t kMaxBackgroundBytes = 32u << 20;

// Reads a configuration and, for each window, the bitmap its file= row names: the file of that
// name (its last part, case aside, as a configuration written on Windows may spell it) in the
// configuration's folder. False with why if the configuration cannot be read; a bitmap that
// cannot be is told in background_problems, and its window is shown without it.
bool read_panel_file(const std::string& path, HeldPanel& panel, std::string& error);

// A file of `folder` named `name` whatever the case, "" if none: a file of exactly that name first.
std::string file_in_folder(const std::string& folder, const std::string& name);

}  // namespace gaugehost::serve
