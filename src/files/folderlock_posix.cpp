#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "files/folderlock.h"

namespace rxsplit {

namespace {

constexpr const char* kFolder = ".";
constexpr const char* kInUse =
    "another rxsplit run is using this folder; run again when it has ended";

}  // namespace

void FolderLock::release() noexcept {
  if (handle_ == kNone) return;
  // The lock belongs to the open file description, which dies with this
  // descriptor: O_CLOEXEC kept it out of any program this process started.
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

Error lockWorkingFolder(FolderLock* lock) {
  lock->release();
  int fd;
  do {
    fd = ::open(kFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::system("open", kFolder, errno);
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Error::failure(kInUse);
    return Error::system("lock", kFolder, err);
  }
  lock->handle_ = fd;
  return {};
}

}  // namespace rxsplit
