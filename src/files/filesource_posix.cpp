#include "files/filesource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rxsplit {

namespace {

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Stamp is private to FileSource, so its members hand the type in as a template argument.
template <typename Stamp>
Stamp stampOf(const struct stat& st) {
  Stamp stamp;
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modified = nanoseconds(st.st_mtim);
  stamp.changed = nanoseconds(st.st_ctim);
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.file[0] = static_cast<std::uint64_t>(st.st_ino);
  return stamp;
}

}  // namespace

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

Error FileSource::open(const std::string& name) {
  if (fd_ >= 0) ::close(fd_);
  name_ = name;
  folder_ = false;
  do {
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return Error::system("open", name, errno);
  struct stat st {};
  const bool statted = ::fstat(fd_, &st) == 0;
  regular_ = statted && S_ISREG(st.st_mode);
  folder_ = statted && S_ISDIR(st.st_mode);
  atOpen_ = regular_ ? stampOf<Stamp>(st) : Stamp{};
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
  if (::fstat(fd_, &st) != 0 || stampOf<Stamp>(st) != atOpen_) return true;
  struct stat named {};
  if (::stat(name_.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino) {
    return true;
  }
  // A reader that stopped early has fewer bytes without any change, so the count matters only once
  // the end was reached.
  return reachedEnd_ && bytesRead_ != atOpen_.size;
}

}  // namespace rxsplit
