/*
 * Loads a panel configuration into a HeldPanel: the text is read and parsed first, then each
 * window's bitmap is looked for beside it. A configuration that cannot be read or parsed ends the
 * load, while a bitmap that fails costs only its own window. The bytes and the problem text sit at
 * their window's index.
 */
#include "panel_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/base/files.h"

namespace gaugehost::serve {
namespace {

namespace fs = std::filesystem;

std::string lowered(std::string s) {
  // The cast matters: a byte above 0x7F may be a negative char, which std::tolower must not be
  // given.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bitmap of a window's file= row, or why there is none.
void read_background(const std::string& folder, const PanelWindow& w, std::string& bytes,
                     std::string& problem) {
  if (w.background.empty()) return;
  const std::string where = "line " + std::to_string(w.background_line) + ": ";
  const std::string found = file_in_folder(folder, file_name_of(w.background));
  if (found.empty()) {
    problem = where + "no bitmap " + w.background + " in " + folder;
    return;
  }
  std::string error;
  // Both failures below clear the bytes, so a window with a problem text holds no bitmap.
  if (!read_file(found, bytes, error, kMaxBackgroundBytes)) {
    bytes.clear();
    problem = where + error;
  } else if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
    bytes.clear();
    problem = where + found + " is not a bitmap (.bmp)";
  }
}

}  // namespace

std::string file_in_folder(const std::string& folder, const std::string& name) {
  std::error_code ec;
  if (name.empty()) return "";
  const fs::path exact = file_path(folder) / file_path(name);
  if (fs::is_regular_file(exact, ec)) return utf8_of(exact);
  const std::string wanted = lowered(name);
  // The error_code forms end the loop instead of throwing when the folder cannot be listed. If
  // several names differ only in case, the first one listed wins.
  for (auto it = fs::directory_iterator(file_path(folder), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && lowered(utf8_of(it->path().filename())) == wanted) {
      return utf8_of(it->path());
    }
  }
  return "";
}

bool read_panel_file(const std::string& path, HeldPanel& panel, std::string& error) {
  // The caller's old panel is dropped before anything is read, so a failed load does not keep it.
  panel = {};
  std::string text;
  if (!read_file(path, text, error, 8u << 20)) return false;
  std::string problems;
  if (!parse_panel_config(text, panel.windows, problems)) {
    error = path + ": " + problems;
    return false;
  }
  const std::string folder = folder_of(path);
  panel.backgrounds.resize(panel.windows.size());
  panel.background_problems.resize(panel.windows.size());
  for (std::size_t i = 0; i < panel.windows.size(); ++i) {
    read_background(folder, panel.windows[i], panel.backgrounds[i], panel.background_problems[i]);
  }
  panel.source = path;
  return true;
}

}  // namespace gaugehost::serve
