// POSIX: ftruncate on the stream's descriptor; a hard link made and the old name removed, which
// fails rather than replace a file of the new name (rename would replace it). Where the file
// system has no hard links, a rename to a name checked free just before.

#include <errno.h>
#include <unistd.h>

#include "file_ops.h"

bool truncate_file(std::FILE* file, long length) { return ftruncate(fileno(file), length) == 0; }

MoveResult move_to_free_name(const char* from, const char* to) {
  if (link(from, to) == 0) return unlink(from) == 0 ? MoveResult::kMoved : MoveResult::kFailed;
  if (errno == EEXIST) return MoveResult::kNameTaken;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return MoveResult::kFailed;
  if (access(to, F_OK) == 0) return MoveResult::kNameTaken;
  return std::rename(from, to) == 0 ? MoveResult::kMoved : MoveResult::kFailed;
}
