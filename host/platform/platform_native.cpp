// Native build: POSIX folders; no renderer (snapshots need GDI).

#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace gaugehost {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// From /work, "a.txt" gives "/work/a.txt", and "../a.txt" gives "/work/../a.txt": dots are not
// resolved and the file need not exist. If the current folder cannot be read, path comes back
// unchanged.
std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return path.empty() || path == "." ? std::string(here) : std::string(here) + "/" + path;
}

bool enter_folder(const std::string& folder, std::string& error) {
  std::size_t start = 0;
  while (start <= folder.size()) {
    const std::size_t slash = folder.find('/', start);
    const std::string partial = folder.substr(0, slash);
    // For "/a/b" the prefixes are "" (skipped), "/a" and "/a/b". EEXIST is accepted because
    // parents usually exist; it is also the answer where a plain file has that name, which then
    // fails at the next mkdir or at chdir.
    if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot create " + partial + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (chdir(folder.c_str()) != 0) {
    error = "cannot enter " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool standard_error_is_terminal() { return isatty(2) != 0; }

bool standard_output_shows_colours() { return isatty(1) != 0; }

bool system_random(void* out, std::size_t size, std::string& error) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what is filled already: 10 of 32 bytes leave 22 to ask for.
  while (filled < size) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = std::string("the system's random source failed: ") + std::strerror(errno);
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

std::string last_system_error() { return std::strerror(errno); }

// The empty function tests false; callers must check it, since calling it throws
// std::bad_function_call.
SnapshotFunction snapshot_function() { return {}; }

}  // namespace gaugehost
