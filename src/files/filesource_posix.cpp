#include "files/filesource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace rxsplit {

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

Error FileSource::open(const std::string& name) {
  if (fd_ >= 0) ::close(fd_);
  name_ = name;
  do {
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return Error::system("open", name, errno);
  return {};
}

Error FileSource::read(char* data, std::size_t size, std::size_t* got) {
  *got = 0;
  for (;;) {
    ssize_t n = ::read(fd_, data, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return Error::system("read", name_, errno);
  }
}

}  // namespace rxsplit
