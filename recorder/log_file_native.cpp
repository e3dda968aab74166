// The data log's file on POSIX. A new log is written under a name of this process's own and
// moved to data_log::kFileName only once it holds its first lines, so that a log under that name
// is either some recorder's with its head written, or none of theirs; a log found there is first
// taken under a name of this process's own too, so that no other recorder moves or removes it
// while this one decides what to do with it. Every move is one that cannot replace a file.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "recorder/log_file.h"
#include "recorder/log_format.h"

namespace corvane {

namespace {

// Tries before a start gives up when other recorders keep taking the name in between.
constexpr int kAttempts = 100;

enum class Move { kMoved, kNameTaken, kGone, kFailed };

// Moves from to the free name to, never replacing a file there: in one atomic step where the
// file system can (RENAME_NOREPLACE); else by a hard link and the old name's removal; where it
// has no hard links either (FAT), by a rename to a name checked free just before.
Move move_to_free_name(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return Move::kMoved;
  if (errno == EEXIST) return Move::kNameTaken;
  if (errno == ENOENT) return Move::kGone;
  if (errno != EINVAL && errno != ENOSYS) return Move::kFailed;
  if (link(from, to) == 0) return unlink(from) == 0 ? Move::kMoved : Move::kFailed;
  if (errno == EEXIST) return Move::kNameTaken;
  if (errno == ENOENT) return Move::kGone;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return Move::kFailed;
  if (access(to, F_OK) == 0) return Move::kNameTaken;
  return std::rename(from, to) == 0 ? Move::kMoved : Move::kFailed;
}

// A name of this process's own beside the log: data_log.txt.PID-N.what.
int own_names = 0;
void own_name(char (&name)[kOwnNameRoom], const char* what) {
  corvane::own_name(name, getpid(), ++own_names, what);
}

// Keeps the log under the first free kept name; puts it back if none can be had. Whatever
// fails, the file is kept under some name.
bool keep(const char* taken) {
  char name[kKeptNameRoom];
  for (int n = 1; n <= data_log::kMostKeptFiles; ++n) {
    kept_name(name, n);
    const Move moved = move_to_free_name(taken, name);
    if (moved == Move::kMoved) return true;
    if (moved != Move::kNameTaken) break;
  }
  move_to_free_name(taken, data_log::kFileName);
  return false;
}

// Takes whatever is under the log's name away: kept if it is a log, removed if it is empty.
// False if it cannot be, or if it is not a plain file.
bool keep_previous_log() {
  struct stat found;
  if (lstat(data_log::kFileName, &found) != 0) return errno == ENOENT;
  if (!S_ISREG(found.st_mode)) return false;
  char taken[kOwnNameRoom];
  Move moved = Move::kNameTaken;
  for (int i = 0; i < kAttempts && moved == Move::kNameTaken; ++i) {
    own_name(taken, "old");
    moved = move_to_free_name(data_log::kFileName, taken);
  }
  if (moved == Move::kGone) return true;  // another recorder took it first
  if (moved != Move::kMoved) return false;
  // Every recorder's log has its head when it appears under the log's name, so an empty file is
  // no recorder's: one left by hand, or by a process that died.
  if (lstat(taken, &found) == 0 && S_ISREG(found.st_mode) && found.st_size == 0) {
    return unlink(taken) == 0 || keep(taken);
  }
  return keep(taken);
}

}  // namespace

int start_log(const char* head, std::size_t length) {
  char fresh[kOwnNameRoom];
  int file = -1;
  for (int i = 0; i < kAttempts && file < 0; ++i) {
    own_name(fresh, "new");
    file = open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0 && errno != EEXIST) return -1;
  }
  if (file < 0) return -1;
  if (write_whole(file, head, length)) {
    for (int i = 0; i < kAttempts; ++i) {
      if (!keep_previous_log()) break;
      const Move moved = move_to_free_name(fresh, data_log::kFileName);
      if (moved == Move::kMoved) return file;
      if (moved != Move::kNameTaken) break;
      // Another recorder started in between: its log is kept too, and this one tries again.
    }
  }
  close(file);
  unlink(fresh);
  return -1;
}

bool write_whole(int file, const char* text, std::size_t length) {
  ssize_t written;
  do {
    written = write(file, text, length);
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<std::size_t>(written) == length;
}

bool cut_back(int file, long length) { return ftruncate(file, length) == 0; }

void close_log(int file) { close(file); }

}  // namespace corvane
