// The private copies a session loads the modules of its modules folder from, so that a build may
// write over a module's file, or move another file into its place, while the module runs: the
// library the host has mapped is never the file the developer's tools write.
//
// Each session keeps its copies in a folder of its own in the system's temporary folder, one
// subfolder per load (a module's file, and the folder beside it that its library reads where
// the platform has one). The folder holds a lock file held for as long as the session lives; a
// folder whose lock nobody holds was left by a process that ended without removing it (killed,
// or stopped by a signal the program never sees), and the next session to start removes it.
//
// Whoever removes a folder holds its lock while it does: the session its own, a start's sweep
// the lock of an ended session's folder, which it takes first. So two starts never remove one
// folder together, and a living session's folder is never touched. A removal visits each entry
// once: one that is gone already counts as removed, one that cannot be removed (a file another
// program holds open, on Windows) is told once and kept, with its folder and the folder's lock
// file, for the sweep of a later start.

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gaugehost::serve {

class ModuleCopies {
 public:
  // Removes the folders of ended sessions, then makes this session's folder.
  ModuleCopies();
  // Removes the folder and every copy in it (the libraries must be closed by then).
  ~ModuleCopies();
  ModuleCopies(const ModuleCopies&) = delete;
  ModuleCopies& operator=(const ModuleCopies&) = delete;

  // A new copy of the bytes of the module file `source`, under its file name, with the folder
  // beside it that the platform's library reads (the native build's NAME.bitmaps/) if there is
  // one; the copy's path, or nothing with why.
  std::optional<std::filesystem::path> copy(const std::filesystem::path& source,
                                            const std::vector<std::uint8_t>& bytes,
                                            std::string& error);
  // Removes the subfolder of a copy made here; any other path is left alone. What cannot go
  // now goes with the session's folder.
  void remove(const std::filesystem::path& copy) const;
  // Whether path is one of this session's copies.
  bool holds(const std::filesystem::path& path) const;
  // text with every path into a copy of this session written as the path in `folder` the copy
  // was made from, as the user knows the file.
  std::string as_source(std::string text, const std::filesystem::path& folder) const;
  // For a session given up while its libraries are still mapped: what can be removed now is;
  // the rest goes with the sweep of a start after this process ends.
  void abandon();

  const std::filesystem::path& folder() const { return folder_; }

  // What a sweep did: the folders it removed, and what it could not remove, one "PATH: why"
  // each (a folder kept for an entry in it that could not go is not told again).
  struct Swept {
    int removed = 0;
    std::vector<std::string> left;
  };
  // Removes the copy folders in `temp` that no living session holds.
  static Swept sweep(const std::filesystem::path& temp);
  static constexpr const char* kPrefix = "gaugehost-modules-";

 private:
  std::filesystem::path folder_;  // empty if it could not be made
  std::string problem_;           // why not
  std::uint64_t next_ = 1;
  std::intptr_t lock_ = -1;  // the lock file's descriptor or handle
};

}  // namespace gaugehost::serve
