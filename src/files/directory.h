#pragma once

#include <string>
#include <vector>

#include "error.h"

namespace rxsplit {

/// The names of the entries of `folder` ("" for the working folder; else
/// ending in a separator), "." and ".." left out, in the order the system
/// lists them. On failure `names` is left empty and the error is "open
/// FOLDER: REASON" when the folder cannot be opened (FOLDER "." for the
/// working folder), or "readdir FOLDER: REASON" when the listing fails
/// part-way.
Error listFolder(const std::string& folder, std::vector<std::string>* names);

}  // namespace rxsplit
