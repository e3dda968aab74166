#include "module_copies.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

#include "host/base/files.h"
#include "host/modules/module_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// What became of an attempt to take a folder's lock.
enum class Taking { kTaken, kHeld, kMissing };

#ifdef _WIN32
// A lock file is held while a handle that shares neither writing nor deletion is open on it: a
// second such open fails with a sharing violation (or, while the file is being deleted, with
// access denied) until the holder closes it, which the system does when the process ends.
Taking take_lock(const fs::path& file, bool make, std::intptr_t& lock) {
  const HANDLE h =
      CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                  make ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    lock = reinterpret_cast<std::intptr_t>(h);
    return Taking::kTaken;
  }
  const DWORD code = GetLastError();
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return missing ? Taking::kMissing : Taking::kHeld;
}
// Lets go of a lock; with `remove`, its file goes as the handle closes, so that nobody can take
// the lock between its removal and its release.
void let_go(std::intptr_t lock, const fs::path&, bool remove) {
  if (lock == -1) return;
  const HANDLE h = reinterpret_cast<HANDLE>(lock);
  if (remove) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
  }
  CloseHandle(h);
}
std::intptr_t process_number() { return static_cast<std::intptr_t>(GetCurrentProcessId()); }
#else
// A lock file is held while its holder's descriptor keeps an exclusive flock on it; the system
// lets go of it when the process ends, however it ends. A lock taken on a file that its holder
// removed meanwhile (it was opened before the removal) holds nothing: the folder is going.
Taking take_lock(const fs::path& file, bool make, std::intptr_t& lock) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (make ? O_CREAT : 0), 0600);
  if (fd < 0) return errno == ENOENT ? Taking::kMissing : Taking::kHeld;
  struct stat status {};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &status) != 0 || status.st_nlink == 0) {
    ::close(fd);
    return Taking::kHeld;
  }
  lock = fd;
  return Taking::kTaken;
}
void let_go(std::intptr_t lock, const fs::path& file, bool remove) {
  if (lock == -1) return;
  if (remove) ::unlink(file.c_str());
  ::close(static_cast<int>(lock));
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

bool gone(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

void tell(std::vector<std::string>& left, const fs::path& path, const std::error_code& ec) {
  left.push_back(utf8_of(path) + ": " + ec.message());
}

bool remove_tree(const fs::path& path, std::vector<std::string>& left);

// Removes the entries of folder but the one named `except`, from one listing taken before any of
// them goes: whether all of them are gone.
bool remove_entries(const fs::path& folder, const fs::path& except,
                    std::vector<std::string>& left) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator at(folder, ec), end; !ec && at != end; at.increment(ec)) {
    if (at->path().filename() != except) entries.push_back(at->path());
  }
  bool all_gone = true;
  if (ec && !gone(ec)) {
    tell(left, folder, ec);
    all_gone = false;
  }
  for (const fs::path& entry : entries) all_gone = remove_tree(entry, left) && all_gone;
  return all_gone;
}

// Removes path, and first what it holds if it is a folder (a link goes itself, never what it
// leads to); whether it is gone. What cannot be removed is told in `left`, once: a folder kept
// only because of an entry in it that was told is not told again.
bool remove_tree(const fs::path& path, std::vector<std::string>& left) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (gone(ec) || status.type() == fs::file_type::not_found) return true;
  const bool emptied = !fs::is_directory(status) || remove_entries(path, fs::path(), left);
  if (fs::remove(path, ec) || !ec || gone(ec)) return true;
  if (emptied) tell(left, path, ec);
  return false;
}

// Removes a copy folder whose lock the caller holds: every copy in it, then, if they all went,
// the lock file and the folder. Otherwise the lock file stays for a later sweep to take, and the
// lock is kept (`keep_lock`) or let go. Whether the folder is gone.
bool remove_locked(const fs::path& folder, std::intptr_t& lock, bool keep_lock,
                   std::vector<std::string>& left) {
  const fs::path lock_file = folder / kLockName;
  if (!remove_entries(folder, kLockName, left)) {
    if (!keep_lock) let_go(std::exchange(lock, -1), lock_file, false);
    return false;
  }
  let_go(std::exchange(lock, -1), lock_file, true);
  // Without a lock (one that could not be made), its file is removed here.
  return remove_tree(folder, left);
}

void complain(const std::vector<std::string>& left) {
  for (const std::string& line : left) {
    std::fprintf(stderr, "gaugehost: cannot remove %s; a later start removes it\n", line.c_str());
  }
}

}  // namespace

ModuleCopies::Swept ModuleCopies::sweep(const fs::path& temp) {
  Swept swept;
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator at(temp, ec), end; !ec && at != end; at.increment(ec)) {
    const std::string name = utf8_of(at->path().filename());
    std::error_code kind;
    if (name.rfind(kPrefix, 0) == 0 && at->is_directory(kind)) found.push_back(at->path());
  }
  for (const fs::path& folder : found) {
    std::intptr_t lock = -1;
    Taking taking = take_lock(folder / kLockName, false, lock);
    if (taking == Taking::kMissing && old_enough(folder)) {
      taking = take_lock(folder / kLockName, true, lock);
    }
    if (taking != Taking::kTaken) continue;
    if (remove_locked(folder, lock, false, swept.left)) ++swept.removed;
  }
  return swept;
}

ModuleCopies::ModuleCopies() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    problem_ = "there is no temporary folder: " + ec.message();
    return;
  }
  static std::once_flag swept;
  std::call_once(swept, [&] { complain(sweep(temp).left); });
  const fs::path folder = temp / new_folder_name();
  if (!fs::create_directory(folder, ec)) {
    problem_ = "cannot create " + utf8_of(folder) + ": " + ec.message();
    return;
  }
  if (take_lock(folder / kLockName, true, lock_) != Taking::kTaken) lock_ = -1;
  folder_ = folder;
}

ModuleCopies::~ModuleCopies() {
  if (folder_.empty()) return;
  std::vector<std::string> left;
  remove_locked(folder_, lock_, false, left);
  complain(left);
}

std::optional<fs::path> ModuleCopies::copy(const fs::path& source,
                                           const std::vector<std::uint8_t>& bytes,
                                           std::string& error) {
  const std::string why = "cannot make the private copy of " + utf8_of(source) + " to load: ";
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
  const fs::path copy = into / source.filename();
  std::ofstream out(copy, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = why + "cannot write " + utf8_of(copy);
    remove(copy);
    return std::nullopt;
  }
  // Only what the library reads beside it goes along: nothing where the module carries its
  // bitmaps in itself (the Windows build), and a module without the folder is copied alone.
  const std::string beside = library_bitmap_folder(utf8_of(source));
  std::error_code none;
  if (!beside.empty() && fs::is_directory(file_path(beside), none)) {
    const fs::path from = file_path(beside);
    fs::copy(from, into / from.filename(), fs::copy_options::recursive, ec);
    if (ec) {
      error = why + "cannot copy " + beside + ": " + ec.message();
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
  std::vector<std::string> left;  // told when the session's folder goes, if still there
  if (holds(copy)) remove_tree(copy.parent_path(), left);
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
  // What cannot be removed now (a library still mapped, on Windows) keeps the lock to the
  // process's end, and goes with the sweep of a later start.
  std::vector<std::string> left;
  remove_locked(folder_, lock_, true, left);
}

}  // namespace gaugehost::serve
