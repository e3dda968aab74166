// The two file operations the C library lacks and a recorder needs to lose nothing: cutting a
// file back to a length, and moving a file to a name that is free without replacing one that is
// not. Platform-specific: file_ops_win32.cpp (msvcrt), file_ops_native.cpp (POSIX).

#pragma once

#include <cstdio>

// Cuts the open file back to length bytes; false if the system refuses.
bool truncate_file(std::FILE* file, long length);

// Moves the file from to the name to, which must be free: a file already there is never replaced.
enum class MoveResult { kMoved, kNameTaken, kFailed };
MoveResult move_to_free_name(const char* from, const char* to);
