// A fresh folder under the system's temporary folder, for a test's files, removed with all it
// holds when the object goes. It is created exclusively, so tests running side by side never
// share one, whatever the clock says.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix) {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = base / (prefix + "-" + std::to_string(stamp) + "-" + std::to_string(attempt));
      if (std::filesystem::create_directory(path_, error)) return;
    }
    ADD_FAILURE() << "cannot create a folder " << path_.string() << ": " << error.message();
  }
  ~ScratchDir() {
    std::error_code error;
    // A test may have taken away the owner's rights to see a refusal; give them back to remove.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
