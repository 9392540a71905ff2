#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "books/ownfile.h"

namespace rxsplit {

Error readOwnFile(const std::string& path, std::uint64_t limit, OwnFileFacts* facts,
                  std::string* bytes, const std::string& name) {
  *facts = OwnFileFacts();
  bytes->clear();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    // A symbolic link (ELOOP; EMLINK on some BSDs) or a socket (ENXIO).
    if (errno == ELOOP || errno == EMLINK || errno == ENXIO) {
      facts->found = true;
      return {};
    }
    return Error::system("read", name, errno);
  }
  facts->found = true;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Error::system("read", name, err);
  }
  facts->regular = S_ISREG(st.st_mode);
  facts->ownedByUser = st.st_uid == ::geteuid();
  facts->size = facts->regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (!facts->regular || !facts->ownedByUser || facts->size > limit) {
    ::close(fd);
    return {};
  }
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      bytes->clear();
      return Error::system("read", name, err);
    }
    if (n == 0) break;
    bytes->append(block, static_cast<std::size_t>(n));
    if (bytes->size() > limit) break;  // it grew while it was read
  }
  ::close(fd);
  if (bytes->size() > limit) {
    facts->size = bytes->size();
    bytes->clear();
  }
  return {};
}

bool isOwnRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace rxsplit
