#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/fileidentity.h"

namespace rxsplit {

std::optional<std::size_t> longestNameIn(const std::string& folder) {
  errno = 0;
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for no limit and for an error.
  if (longest <= 0) return std::nullopt;
  return static_cast<std::size_t>(longest);
}

bool fullPathFits(const std::string&) { return true; }

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace rxsplit
