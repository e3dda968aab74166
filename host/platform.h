// The few things the preview host does differently per platform, besides loading modules.

#pragma once

#include <functional>
#include <string>

#include "core.h"

namespace gaugehost {

// path made absolute against the current folder.
std::string absolute_path(const std::string& path);

// Creates folder (and its parents) if needed and makes it the current folder.
bool enter_folder(const std::string& folder, std::string& error);

bool standard_error_is_terminal();

// The snapshot renderer of this build, or an empty function where none exists.
std::function<bool(Host&, Gauge&, const std::string&, int, std::string&)> snapshot_function();

}  // namespace gaugehost
