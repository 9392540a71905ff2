#include "files/filesource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rxsplit {

namespace {

std::int64_t modifiedNanoseconds(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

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
  struct stat st {};
  regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  sizeAtOpen_ = regular_ ? static_cast<std::int64_t>(st.st_size) : 0;
  modifiedAtOpen_ = regular_ ? modifiedNanoseconds(st) : 0;
  bytesRead_ = 0;
  reachedEnd_ = false;
  return {};
}

Error FileSource::read(char* data, std::size_t size, std::size_t* got) {
  *got = 0;
  for (;;) {
    ssize_t n = ::read(fd_, data, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      bytesRead_ += n;
      if (n == 0) reachedEnd_ = true;
      return {};
    }
    if (errno != EINTR) return Error::system("read", name_, errno);
  }
}

bool FileSource::changedWhileRead() const {
  if (fd_ < 0 || !regular_) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return true;
  if (static_cast<std::int64_t>(st.st_size) != sizeAtOpen_ ||
      modifiedNanoseconds(st) != modifiedAtOpen_) {
    return true;
  }
  return reachedEnd_ && bytesRead_ != sizeAtOpen_;
}

}  // namespace rxsplit
