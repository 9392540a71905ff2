#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rxsplit {

/// The longest name, in bytes, that a file in `folder` can have; nullopt
/// when the system sets no limit or cannot tell.
std::optional<std::size_t> longestNameIn(const std::string& folder);

/// Whether the system can open the output file `name`, and the temporary
/// written beside it (temporaryname.h), by their full paths: on Windows,
/// false when either full path in the long form passes the longest path the
/// file calls take (32,766 UTF-16 units); always true on POSIX systems,
/// where files are opened by names relative to the working folder.
bool fullPathFits(const std::string& name);

/// Whether `a` and `b` both exist and are one file, as identityOf tells
/// (symbolic links followed): a hard link or a link to a file is that file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace rxsplit
