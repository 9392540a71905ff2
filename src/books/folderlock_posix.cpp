#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "books/folderlock.h"

namespace rxsplit {

namespace {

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

Error lockWorkingFolder(FolderLock* lock) { return lockFolder("", lock); }

Error lockFolder(const std::string& folder, FolderLock* lock) {
  lock->release();
  std::string shown = folder.empty() ? std::string(".") : folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  const std::string path = folder.empty() ? std::string(".") : folder;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::system("open", shown, errno);
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Error::failure(kInUse);
    return Error::system("lock", shown, err);
  }
  lock->handle_ = fd;
  return {};
}

}  // namespace rxsplit
