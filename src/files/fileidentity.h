#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rxsplit {

/// The longest name, in bytes, that a file in `folder` can have; nullopt
/// when the system sets no limit or cannot tell.
std::optional<std::size_t> longestNameIn(const std::string& folder);

/// Whether `a` and `b` both exist and are one file (same device and inode,
/// symbolic links followed): a hard link or a link to a file is that file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace rxsplit
