#pragma once

#include <string>

namespace rxsplit {

// The folder and the last part of a path, with the separators of the
// system: "/" everywhere, "\" on Windows too.

#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

/// The folder of `path` with its last separator ("sub/" of "sub/a.csv"),
/// or "" for a name in the working folder.
inline std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// The last part of `path` ("a.csv" of "sub/a.csv").
inline std::string baseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace rxsplit
