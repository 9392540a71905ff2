#pragma once

#include <cstdint>
#include <string>

#include "error.h"

namespace rxsplit {

// Files a run acts on only when they are plainly this user's own: the
// journal it reads after a crash, the leftovers it sweeps. Nothing here
// follows a symbolic link at the name's last part or waits on a FIFO.

/// What the system says of one name, its last part not followed.
struct OwnFileFacts {
  bool found = false;        // false: no such name; nothing below is set
  bool regular = false;      // a plain file: not a link, folder, FIFO, socket or device
  bool ownedByUser = false;  // owned by the user who runs (always so on Windows)
  std::uint64_t size = 0;    // in bytes, when regular
};

/// Tells what `path` is and, when it is a regular file of this user's of at
/// most `limit` bytes, reads it whole into `*bytes` (else leaves it empty).
/// Never blocks: a FIFO is opened without waiting for a writer and not
/// read. "read NAME: REASON" when the name cannot be opened or read for
/// another reason than that it is missing or a symbolic link.
Error readOwnFile(const std::string& path, std::uint64_t limit, OwnFileFacts* facts,
                  std::string* bytes, const std::string& name);

/// Whether `path` is a regular file owned by this user, its last part not
/// followed; false when the system cannot tell.
bool isOwnRegularFile(const std::string& path);

}  // namespace rxsplit
