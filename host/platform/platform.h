// The few things the preview host does differently per platform, besides opening libraries
// (modules/module_library.h) and drawing (render/render.h): folders, the terminal, and the system's
// words for a failure.

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/core/host_driver.h"
#include "host/render/draw_size.h"

namespace gaugehost {

// The program's command line (its name, then its arguments) in UTF-8. Windows hands main() its
// arguments in the ANSI code page, which cannot hold every letter of a file name: there they are
// read again as UTF-16 from the command line.
std::vector<std::string> program_arguments(int argc, char** argv);

// path made absolute against the current folder.
std::string absolute_path(const std::string& path);

// Creates folder (and its parents) if needed and makes it the current folder.
bool enter_folder(const std::string& folder, std::string& error);

bool standard_error_is_terminal();
// Whether standard output is a terminal that shows UTF-8 text and colour codes. On Windows a
// console is first set to UTF-8 output and to reading colour codes; false where it cannot be.
bool standard_output_shows_colours();

// Fills `size` bytes from the system's random source, meant for secrets (getrandom natively,
// BCryptGenRandom on Windows); false with the reason if it cannot.
bool system_random(void* out, std::size_t size, std::string& error);

// The reason of the last failed system call, in the system's words: FormatMessage of
// GetLastError() on Windows, strerror of errno elsewhere.
std::string last_system_error();

// The snapshot renderer of this build, or an empty function where none exists.
using SnapshotFunction =
    std::function<bool(const HostDriver&, const Gauge&, const std::string& file,
                       const DrawSize& size, std::string& error)>;
SnapshotFunction snapshot_function();

}  // namespace gaugehost
