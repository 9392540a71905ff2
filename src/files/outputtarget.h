#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "error.h"

namespace rxsplit {

/// Where an OutputFile's bytes go: the platform's side of OutputFile, one
/// implementation per platform (outputtarget_posix.cpp). Used by OutputFile
/// only.
struct OutputTarget {
  int fd = -1;            // the open file; -1 when none is open
  std::string temporary;  // the file written, when it is a temporary; else empty
  std::string replaced;   // the file the temporary is renamed over in the end
};

/// Opens the output file `name` for reading and writing. A regular file, or a
/// name not there yet, is written as a new temporary file beside it (in the
/// folder of the file a symbolic link leads to), named "." + its name + "."
/// + six letters or digits, that takes the old file's permission bits, or
/// 0666 narrowed by the umask for a new file; `target->temporary` and
/// `target->replaced` are then set. Anything else that exists (a device, a
/// FIFO, a dangling link), and an existing file whose folder lets nothing be
/// created in it, is opened in place and emptied.
/// The temporary is registered for removeUnfinishedOutput.
/// On failure returns "open NAME: REASON", and nothing on disk changed.
Error openOutputTarget(const std::string& name, OutputTarget* target);

/// POSIX write(): the default WriteFunction.
ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size);

/// Closes the file and, for a temporary, renames it over `target->replaced`.
/// On failure ("close NAME: REASON", "rename NAME: REASON") the temporary is
/// removed and the replaced file is as it was.
Error commitOutputTarget(const std::string& name, OutputTarget* target);

/// Closes the file if open and removes the temporary, if any. Never fails.
void discardOutputTarget(OutputTarget* target);

}  // namespace rxsplit
