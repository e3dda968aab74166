#include "module_copies.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>

#include "host/base/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace gaugehost::serve {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = ".lock";
// A folder without a lock file is a session's only for the moment between making the folder and
// its lock, or one of a build that kept no lock, which may still be running: one this old is
// taken for an ended session's.
constexpr auto kUnlockedAge = std::chrono::hours(24);

#ifdef _WIN32
// A lock file is held while a handle that shares no deletion is open on it.
std::intptr_t hold_lock(const fs::path& file) {
  const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}
void let_go(std::intptr_t lock) {
  if (lock != -1) CloseHandle(reinterpret_cast<HANDLE>(lock));
}
// Whether a living session holds the lock file; nullopt if there is none. Deleting the file is
// the test: it fails while the holder's handle is open.
std::optional<bool> lock_held(const fs::path& file) {
  if (DeleteFileW(file.c_str())) return false;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
  return true;
}
std::intptr_t process_number() { return static_cast<std::intptr_t>(GetCurrentProcessId()); }
#else
// A lock file is held while its holder's descriptor keeps an exclusive flock on it; the system
// lets go of it when the process ends, however it ends.
std::intptr_t hold_lock(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
void let_go(std::intptr_t lock) {
  if (lock != -1) ::close(static_cast<int>(lock));
}
std::optional<bool> lock_held(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}
std::intptr_t process_number() { return static_cast<std::intptr_t>(getpid()); }
#endif

bool old_enough(const fs::path& folder) {
  std::error_code ec;
  const auto written = fs::last_write_time(folder, ec);
  return !ec && fs::file_time_type::clock::now() - written > kUnlockedAge;
}

// Every folder name a process makes is its own: the process, the time, and a count.
std::string new_folder_name() {
  static std::atomic<std::uint64_t> made{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::string(ModuleCopies::kPrefix) + std::to_string(process_number()) + "-" +
         std::to_string(stamp) + "-" + std::to_string(++made);
}

}  // namespace

int ModuleCopies::sweep(const fs::path& temp) {
  int removed = 0;
  std::error_code ec;
  std::vector<fs::path> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, ec)) {
    const std::string name = utf8_of(entry.path().filename());
    std::error_code kind;
    if (name.rfind(kPrefix, 0) == 0 && entry.is_directory(kind)) left.push_back(entry.path());
  }
  for (const fs::path& folder : left) {
    const std::optional<bool> held = lock_held(folder / kLockName);
    if (held == true || (!held && !old_enough(folder))) continue;
    std::error_code ignored;
    if (fs::remove_all(folder, ignored) > 0) ++removed;
  }
  return removed;
}

ModuleCopies::ModuleCopies() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    problem_ = "there is no temporary folder: " + ec.message();
    return;
  }
  static std::once_flag swept;
  std::call_once(swept, [&] { sweep(temp); });
  const fs::path folder = temp / new_folder_name();
  if (!fs::create_directory(folder, ec)) {
    problem_ = "cannot create " + utf8_of(folder) + ": " + ec.message();
    return;
  }
  lock_ = hold_lock(folder / kLockName);
  folder_ = folder;
}

ModuleCopies::~ModuleCopies() {
  let_go(lock_);
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::optional<fs::path> ModuleCopies::copy(const std::string& file,
                                           const std::vector<std::uint8_t>& bytes,
                                           const fs::path& bitmaps, std::string& error) {
  const std::string why = "cannot make the private copy of " + file + " to load: ";
  if (folder_.empty()) {
    error = why + problem_;
    return std::nullopt;
  }
  const fs::path into = folder_ / std::to_string(next_++);
  std::error_code ec;
  if (!fs::create_directory(into, ec)) {
    error = why + "cannot create " + utf8_of(into) + ": " + ec.message();
    return std::nullopt;
  }
  const fs::path copy = into / file_path(file);
  std::ofstream out(copy, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = why + "cannot write " + utf8_of(copy);
    remove(copy);
    return std::nullopt;
  }
  // A module without a bitmaps folder beside it (every Windows build) is copied alone.
  std::error_code no_bitmaps;
  if (fs::is_directory(bitmaps, no_bitmaps)) {
    fs::copy(bitmaps, into / bitmaps.filename(), fs::copy_options::recursive, ec);
    if (ec) {
      error = why + "cannot copy " + utf8_of(bitmaps) + ": " + ec.message();
      remove(copy);
      return std::nullopt;
    }
  }
  return copy;
}

bool ModuleCopies::holds(const fs::path& path) const {
  return !folder_.empty() && !path.empty() && path.parent_path().parent_path() == folder_;
}

void ModuleCopies::remove(const fs::path& copy) const {
  std::error_code ignored;
  if (holds(copy)) fs::remove_all(copy.parent_path(), ignored);
}

std::string ModuleCopies::as_source(std::string text, const fs::path& folder) const {
  if (folder_.empty()) return text;
  const std::string root = utf8_of(folder_);
  const std::string source = utf8_of(folder);
  for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
    // The copy's subfolder: a separator and its number.
    std::size_t end = at + root.size();
    if (end < text.size() && (text[end] == '/' || text[end] == '\\')) {
      std::size_t digits = end + 1;
      while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
      if (digits > end + 1) end = digits;
    }
    text.replace(at, end - at, source);
    at += source.size();
  }
  return text;
}

void ModuleCopies::abandon() {
  if (folder_.empty()) return;
  std::vector<fs::path> entries;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
    if (entry.path().filename() != kLockName) entries.push_back(entry.path());
  }
  bool all_gone = !ec;
  for (const fs::path& entry : entries) {
    std::error_code failed;
    fs::remove_all(entry, failed);
    all_gone = all_gone && !failed;
  }
  // What cannot be removed now (a library still mapped, on Windows) keeps the lock to the
  // process's end, and goes with the sweep of a later start.
  if (!all_gone) return;
  let_go(lock_);
  lock_ = -1;
  fs::remove_all(folder_, ec);
}

}  // namespace gaugehost::serve
