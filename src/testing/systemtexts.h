#pragma once

#include <string>
#include <system_error>

namespace rxsplit {

/// The system's reason when an output file's name is taken by a directory:
/// the C library's text on POSIX systems, the system's message for
/// ERROR_ACCESS_DENIED (in the C++ library's form, without the period) on
/// Windows.
inline std::string directoryInTheWayReason() {
#ifdef _WIN32
  constexpr int kErrorAccessDenied = 5;
  return std::system_category().message(kErrorAccessDenied);
#else
  return "Is a directory";
#endif
}

/// The system's reason when an output file's folder, or its name, is not
/// there: ENOENT's text on POSIX systems, ERROR_PATH_NOT_FOUND's on Windows.
inline std::string missingPathReason() {
#ifdef _WIN32
  constexpr int kErrorPathNotFound = 3;
  return std::system_category().message(kErrorPathNotFound);
#else
  return "No such file or directory";
#endif
}

}  // namespace rxsplit
