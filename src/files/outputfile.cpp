#include "files/outputfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rxsplit {

OutputFile::OutputFile(std::size_t bufferSize, WriteFunction writeFunction)
    : buffer_(bufferSize), writeFunction_(std::move(writeFunction)) {
  if (!writeFunction_) writeFunction_ = ::write;
}

OutputFile::~OutputFile() {
  // Reached without finish() only after a failure: the buffer's bytes are
  // dropped, nothing more goes to the file.
  if (fd_ >= 0) ::close(fd_);
}

Error OutputFile::create(const std::string& name) {
  name_ = name;
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(Error::system("open", name, errno));
  fd_ = fd;
  return Error();
}

Error OutputFile::write(std::string_view bytes) {
  if (failure_) return failure_;
  while (!bytes.empty()) {
    if (used_ == buffer_.size()) {
      if (Error err = flush()) return err;
    }
    std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return Error();
}

Error OutputFile::flush() {
  if (failure_) return failure_;
  if (used_ == 0) return Error();
  ssize_t n;
  do {
    n = writeFunction_(fd_, buffer_.data(), used_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(Error::system("write", name_, errno));
  auto taken = static_cast<std::size_t>(n);
  if (taken < used_) {
    // The untaken bytes stay at the front, though nothing will write them.
    std::memmove(buffer_.data(), buffer_.data() + taken, used_ - taken);
    used_ -= taken;
    return fail(Error::failure("short write"));
  }
  used_ = 0;
  return Error();
}

Error OutputFile::finish() {
  if (Error err = flush()) return err;
  int fd = std::exchange(fd_, -1);
  // Delayed write errors (NFS, quotas) surface here; after close() the
  // descriptor is gone whatever it returns, so there is no retry.
  if (::close(fd) != 0) return fail(Error::system("close", name_, errno));
  return Error();
}

Error OutputFile::fail(Error error) {
  failure_ = std::move(error);
  return failure_;
}

}  // namespace rxsplit
