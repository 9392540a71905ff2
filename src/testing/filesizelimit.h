#pragma once

// POSIX only: a disk that takes no more, for tests of a failing write now
// that a device such as /dev/full is refused as an output.

#include <signal.h>
#include <sys/resource.h>

namespace rxsplit {

/// While it lives, a file of this process cannot grow beyond `bytes`: a
/// write past it fails with EFBIG, "File too large" (SIGXFSZ is ignored
/// meanwhile, as the program ignores it).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    ignoring_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, ignoring_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*ignoring_)(int) = SIG_DFL;
};

}  // namespace rxsplit
