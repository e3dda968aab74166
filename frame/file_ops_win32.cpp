// Windows: msvcrt's _chsize on the stream's descriptor; rename, which on Windows fails rather
// than replace a file of the new name.

#include <errno.h>
#include <io.h>

#include "file_ops.h"

bool truncate_file(std::FILE* file, long length) { return _chsize(_fileno(file), length) == 0; }

MoveResult move_to_free_name(const char* from, const char* to) {
  if (std::rename(from, to) == 0) return MoveResult::kMoved;
  return errno == EEXIST ? MoveResult::kNameTaken : MoveResult::kFailed;
}
