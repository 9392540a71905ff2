#pragma once

#include <string>
#include <vector>

#include "error.h"

namespace rxsplit {

/// The names of the entries of the working directory ("." and ".." among
/// them where the system lists them), in the order the system lists them.
/// On failure `names` is left empty and the error is "open .: REASON" when
/// the directory cannot be opened, or "readdir .: REASON" when the listing
/// fails part-way.
Error listWorkingDirectory(std::vector<std::string>* names);

/// Removes the file `name` from the working directory (a symbolic link
/// itself, not what it leads to); a directory is not removed. On failure the
/// error is "remove NAME: REASON".
Error removeFromWorkingDirectory(const std::string& name);

}  // namespace rxsplit
