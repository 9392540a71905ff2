#pragma once

#include <string>

#include "error.h"

namespace rxsplit {

// What a replaced file keeps besides its content. POSIX only.

/// Gives the file open as `toFd` what the file open as `fromFd` has besides
/// its content, in this order: owner and group (where this user may give
/// only the group, as a member of it may, the group alone; where it may give
/// neither, the file stays this user's, which is no failure), the extended
/// attributes (each one the new file lacks or has otherwise; on Linux the
/// POSIX ACL is one of them, and an ACL the new file inherited from its
/// folder is removed when the old file has none), and last the permission
/// bits (setuid, setgid and sticky where the system lets this user set
/// them), so that the ACL's mask ends as the old file had it. A file system
/// without extended attributes, owners or permission bits (FAT through
/// FUSE answers ENOSYS) is no failure: it has nothing to keep. Any other failure is "keep the
/// attributes of NAME: REASON", `name` being the file's name as the user
/// knows it; the new file may then have some of the attributes.
Error copyFileMetadata(int fromFd, int toFd, const std::string& name);

/// Whether `err`, from a call that sets a file's attributes, says that the
/// file system has no such attribute (ENOTSUP, EOPNOTSUPP, ENOSYS).
bool attributeUnsupported(int err);

}  // namespace rxsplit
