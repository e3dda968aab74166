// Ways a POSIX system refuses what a process does with its files, for the tests of recordings
// that cannot start or stop part-way: a limit on the size of every file it writes, and a count of
// the files it holds open.

#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

// The number of files the process holds open.
inline int open_descriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count;
}

// Runs what with every file the process writes limited to room bytes: the system refuses what
// goes past the limit as it refuses a write to a full disk.
template <class What>
void with_room_for(rlim_t room, What what) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = room;
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);  // a refused write, not a dead process
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  what();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous_handler);
}
