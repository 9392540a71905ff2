#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

namespace rxsplit {

/// Where an output file's bytes go: the platform's side of OutputFile and
/// OutputSet, one implementation per platform (outputtarget_posix.cpp). Used
/// by those two only.
struct OutputTarget {
  std::string name;             // the output file as the run names it
  int fd = -1;                  // the open file; -1 when none is open
  bool inPlace = false;         // not a regular file: written straight into `name`
  bool exists = false;          // `replaced` is there and is replaced
  bool overwrite = false;       // `replaced` has other hard links: its content is overwritten
  bool whole = false;           // every byte is written and flushed
  std::string temporary;        // the hidden file written, when there is one
  std::string replaced;         // the file the temporary stands for (links followed)
  std::string identity;         // equal for two names that lead to one file
  std::string previous;         // during the swap: where the old content waits
  bool placed = false;          // during the swap: put in place
  std::size_t slot = SIZE_MAX;  // the temporary's entry for removeUnfinishedOutput
  std::size_t previousSlot = SIZE_MAX;  // the same for `previous`
  unsigned newMode = 0;                 // for a new file: 0666 narrowed by the umask
  std::uint32_t attributes = 0;         // Windows: the old file's FILE_ATTRIBUTE_* flags
};

/// Checks the output file `name` and makes what writing it needs, changing
/// nothing the user has: a regular file, or a name not there yet, gets an
/// empty temporary file beside it (beside the file a symbolic link leads to),
/// named "." + its name + "." + six letters or digits, readable and writable
/// by this user alone, registered for removeUnfinishedOutput. Anything else
/// that exists (a device, a FIFO) is marked to be written in place.
/// Refuses, with the temporary not made: a directory or a file this user may
/// not write or change ("open NAME: REASON"), a link that leads nowhere
/// reachable ("open NAME: REASON"), a link placed by another user in a
/// sticky world-writable folder ("NAME: a link placed by another user in a
/// shared folder is not followed"), a file the folder's sticky bit keeps
/// from being replaced ("rename NAME: Operation not permitted"), and an
/// existing file whose folder lets nothing be created in it ("NAME cannot
/// be replaced safely: its folder does not let a new file be created
/// (REASON)").
Error prepareOutputTarget(const std::string& name, OutputTarget* target);

/// Opens the prepared target for writing: its temporary, or the file itself
/// emptied when it is written in place. "open NAME: REASON" on failure.
Error openOutputTarget(OutputTarget* target);

/// POSIX write(): the default WriteFunction.
ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size);

/// The target's bytes are all written: its data reaches the disk, a
/// temporary gets the old file's owner, group, permission bits, access list
/// and extended attributes (a new file's: `newMode`), and the file is
/// closed. "sync NAME: REASON" or "close NAME: REASON" on failure.
Error completeOutputTarget(OutputTarget* target);

/// Puts every whole temporary of `targets` in place, in order, with the
/// fatal signals held off; a file with other hard links gets the new content
/// copied into it instead. When one fails, the ones already in place get
/// their old content back and "rename NAME: REASON" is returned. Then the
/// folders' new entries are flushed to the disk.
Error swapOutputTargets(std::vector<OutputTarget>* targets);

/// Closes the file if open and removes the temporary, if any. Never fails.
void discardOutputTarget(OutputTarget* target);

}  // namespace rxsplit
