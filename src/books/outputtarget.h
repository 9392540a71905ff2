#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "error.h"

namespace rxsplit {

/// Where one output file of an OutputSet stands. The set moves each target
/// forward; a failure or a signal moves it to kGivenBack or kDiscarded.
enum class TargetState {
  kNew,        // nothing made yet
  kPrepared,   // its empty temporary waits beside the file
  kWhole,      // every byte is in the temporary, on its way to the disk
  kCommitted,  // the set is in place; the old file, if any, waits at `oldAt` to be removed
  kGivenBack,  // the swap was undone: the name leads to the old file again
  kDiscarded,  // its temporary is removed: the old file never changed
};

/// One output file of an OutputSet: what OutputSet and OutputFile share.
struct OutputTarget {
  std::string name;        // the output file as the run names it
  std::string file;        // where the name leads, symbolic links followed
  std::string identity;    // equal for two names that lead to one file
  bool existed = false;    // an old file is there, to be replaced
  std::size_t folder = 0;  // the set's index of the folder that holds `file`
  TargetState state = TargetState::kNew;
  std::string temporary;        // the hidden file the new content is written into
  std::string backup;           // for an old file: its second name during the swap
  std::string oldAt;            // kCommitted: where the old file waits ("" for none)
  std::size_t slot = SIZE_MAX;  // the clean-up list's entry for `temporary` or `oldAt`
  int fd = -1;                  // the open temporary while it is written
};

/// Opens the prepared temporary of `target` for writing into `target->fd`.
/// "open NAME: REASON" on failure.
Error openOutputTarget(OutputTarget* target);

/// POSIX write() on POSIX, _write() on Windows: the default WriteFunction.
ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size);

/// Every byte of `target` is written: gives the temporary the old file's
/// attributes (a new file's default ones) and closes it; it is whole. On
/// failure the temporary is removed and the error returned.
Error completeOutputTarget(OutputTarget* target);

/// Closes the file if open and removes the temporary, if it is not in
/// place. Never fails; safe from either writing thread: the clean-up list
/// keeps its entry until the set, on the main thread, drops it.
void discardOutputTarget(OutputTarget* target);

}  // namespace rxsplit
