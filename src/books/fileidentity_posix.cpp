#include <unistd.h>

#include <cerrno>

#include "books/fileidentity.h"

namespace rxsplit {

std::optional<std::size_t> longestNameIn(const std::string& folder) {
  errno = 0;
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) return std::nullopt;
  return static_cast<std::size_t>(longest);
}

bool fullPathFits(const std::string&) { return true; }

}  // namespace rxsplit
