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

}  // namespace rxsplit
