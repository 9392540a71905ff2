#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "files/filemetadata_posix.h"
#include "files/outputfile.h"
#include "files/outputtarget.h"
#include "files/temporaryname.h"
#include "process/signals.h"

namespace rxsplit {

namespace {

// Every temporary and every old content kept during the swap, for a signal
// handler to remove: paths one after the other, each ended by a NUL, in one
// block. The run writes from two threads and the handler may run on one
// while the other changes the block, so the block only grows: a path is
// written past the published size before the size takes it in, a grown block
// gets the old one's bytes before it is published, and an outgrown block
// stays readable to the end of the process. A forgotten entry's first byte
// becomes NUL; the rest stays, so that the entries after it are still found.
// Changes are made under gRegistryMutex with the fatal signals held in the
// changing thread, so a handler never waits for the mutex.
std::mutex gRegistryMutex;
std::atomic<char*> gRegistry{nullptr};
std::atomic<std::size_t> gRegistrySize{0};
std::size_t gRegistryCapacity = 0;
std::vector<std::unique_ptr<char[]>> gRegistryBlocks;
static_assert(std::atomic<char*>::is_always_lock_free &&
              std::atomic<std::size_t>::is_always_lock_free);

/// Adds `path` to the registry; its slot. Call with the fatal signals held.
std::size_t registerPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  const std::size_t size = gRegistrySize.load(std::memory_order_relaxed);
  const std::size_t needed = size + path.size() + 1;
  if (needed > gRegistryCapacity) {
    const std::size_t capacity = std::max({needed, 2 * gRegistryCapacity, std::size_t{4096}});
    gRegistryBlocks.reserve(gRegistryBlocks.size() + 1);
    auto grown = std::make_unique<char[]>(capacity);
    if (size > 0) std::memcpy(grown.get(), gRegistry.load(std::memory_order_relaxed), size);
    gRegistry.store(grown.get(), std::memory_order_release);
    gRegistryBlocks.push_back(std::move(grown));
    gRegistryCapacity = capacity;
  }
  std::memcpy(gRegistry.load(std::memory_order_relaxed) + size, path.c_str(), path.size() + 1);
  gRegistrySize.store(needed, std::memory_order_release);
  return size;
}

/// Takes the entry at `*slot` out of the registry. Call with the fatal
/// signals held.
void forgetPath(std::size_t* slot) {
  if (*slot == SIZE_MAX) return;
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  std::atomic_ref<char>(gRegistry.load(std::memory_order_relaxed)[*slot])
      .store('\0', std::memory_order_relaxed);
  *slot = SIZE_MAX;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

/// "FOLDER/" of `path`, or "" for a name in the working directory.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// `folder` as a name that stat() and open() take.
const char* folderPath(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

/// Whether the symbolic link `link` (its lstat `st`) lies in a sticky
/// world-writable folder and belongs to neither this user nor the folder's
/// owner: another user may have put it there to make the run write
/// elsewhere.
bool placedByAnotherUser(const std::string& link, const struct stat& st) {
  struct stat folder {};
  if (::stat(folderPath(folderOf(link)), &folder) != 0) return false;
  if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0) return false;
  return st.st_uid != ::geteuid() && st.st_uid != folder.st_uid;
}

/// Follows the symbolic links from `name` to the name they end at, `*path`,
/// with its lstat in `*st` when `*exists`. A name that is not there must
/// have its folder.
Error followLinks(const std::string& name, std::string* path, struct stat* st, bool* exists) {
  std::string current = name;
  for (int hops = 0;; ++hops) {
    if (::lstat(current.c_str(), st) != 0) {
      if (errno != ENOENT) return Error::system("open", name, errno);
      struct stat folder {};
      if (::stat(folderPath(folderOf(current)), &folder) != 0) {
        return Error::system("open", name, errno);
      }
      if (!S_ISDIR(folder.st_mode)) return Error::system("open", name, ENOTDIR);
      *exists = false;
      *path = std::move(current);
      return {};
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      *path = std::move(current);
      return {};
    }
    if (hops == 40) return Error::system("open", name, ELOOP);
    if (placedByAnotherUser(current, *st)) {
      return Error::failure(name +
                            ": a link placed by another user in a shared folder is not followed");
    }
    std::string target(static_cast<std::size_t>(st->st_size > 0 ? st->st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return Error::system("open", name, errno);
    target.resize(static_cast<std::size_t>(length));
    current = target.front() == '/' ? target : folderOf(current) + target;
  }
}

/// Whether the file `path` is immutable or append-only, which even root may
/// not replace.
bool unchangeable(const std::string& path) {
  const int fd =
      openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return got && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

/// Creates a new empty file "FOLDER/.BASE.XXXXXX" beside `file`, for this
/// user alone, and registers it; -1 with errno on failure.
int createTemporaryBeside(const std::string& file, std::string* temporary, std::size_t* slot) {
  const std::string folder = folderOf(file);
  const std::string base = baseOf(file);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        temporaryNameBeside(folder, base, static_cast<std::uint64_t>(::getpid()));
    FatalSignalsHeld held;
    const int fd = openRetrying(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *slot = registerPath(candidate);
      *temporary = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

/// Gives the temporary `fd` of `target` what the old file has besides its
/// bytes (copyFileMetadata).
Error keepMetadata(const OutputTarget& target, int fd) {
  const char* old = target.replaced.c_str();
  int from = openRetrying(old, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (from < 0 && errno == EACCES) {
    from = openRetrying(old, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (from < 0) return Error::system("open", target.name, errno);
  Error err = copyFileMetadata(from, fd, target.name);
  ::close(from);
  return err;
}

/// Puts the whole temporary of `target` in place; its old content, if any,
/// waits at `target->previous` for a roll-back. With the signals held.
Error placeOne(OutputTarget* target) {
  const char* temporary = target->temporary.c_str();
  const char* replaced = target->replaced.c_str();
  if (target->exists) {
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, replaced, RENAME_EXCHANGE) == 0) {
      target->previous = std::move(target->temporary);
      target->previousSlot = target->slot;
      target->slot = SIZE_MAX;
      target->temporary.clear();
      target->placed = true;
      return {};
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP && err != ENOENT) {
      return Error::system("rename", target->name, err);
    }
    if (err != ENOENT) {
      // No exchange on this file system: the old file keeps a second name.
      for (int attempt = 0; attempt < 100; ++attempt) {
        std::string backup =
            temporaryNameBeside(folderOf(target->replaced), baseOf(target->replaced),
                                static_cast<std::uint64_t>(::getpid()));
        if (::link(replaced, backup.c_str()) == 0) {
          target->previousSlot = registerPath(backup);
          target->previous = std::move(backup);
          break;
        }
        if (errno != EEXIST) break;
      }
    }
  }
  if (::rename(temporary, replaced) != 0) {
    const int err = errno;
    if (!target->previous.empty()) {
      ::unlink(target->previous.c_str());
      forgetPath(&target->previousSlot);
      target->previous.clear();
    }
    return Error::system("rename", target->name, err);
  }
  forgetPath(&target->slot);
  target->temporary.clear();
  target->placed = true;
  return {};
}

/// Gives the file of a placed `target` its old content back. With the
/// signals held.
void rollBack(OutputTarget* target) {
  if (!target->placed) return;
  const char* replaced = target->replaced.c_str();
  if (target->previous.empty()) {
    ::unlink(replaced);  // it was new
  } else if (::renameat2(AT_FDCWD, target->previous.c_str(), AT_FDCWD, replaced, RENAME_EXCHANGE) ==
             0) {
    ::unlink(target->previous.c_str());  // exchanged back: the new content goes
  } else {
    ::rename(target->previous.c_str(), replaced);
  }
  forgetPath(&target->previousSlot);
  target->previous.clear();
  target->placed = false;
}

/// Copies the whole temporary of `target` into its file, which has other
/// hard links. With the signals held.
Error overwriteOne(OutputTarget* target) {
  const int from = openRetrying(target->temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return Error::system("open", target->name, errno);
  const int to = openRetrying(target->replaced.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (to < 0) {
    const int err = errno;
    ::close(from);
    return Error::system("open", target->name, err);
  }
  Error err = overwriteWithContent(from, to, target->name);
  ::close(from);
  if (::close(to) != 0 && !err) err = Error::system("close", target->name, errno);
  return err;
}

/// Brings everything written to the file systems that hold the files of
/// `targets` to the disk: syncfs once on each. "sync NAME: REASON" names the
/// first file of a file system that failed.
Error syncFileSystems(const std::vector<OutputTarget>& targets) {
  std::set<std::string> folders;
  std::set<dev_t> synced;
  for (const OutputTarget& target : targets) {
    if (target.inPlace) continue;
    const std::string folder = folderOf(target.replaced);
    if (!folders.insert(folder).second) continue;
    const int fd = openRetrying(folderPath(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::system("sync", target.name, errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !synced.insert(st.st_dev).second) {
      ::close(fd);
      continue;
    }
    const int result = ::syncfs(fd);
    const int err = errno;
    ::close(fd);
    if (result != 0) return Error::system("sync", target.name, err);
  }
  return {};
}

}  // namespace

void removeUnfinishedOutput() noexcept {
  // The size first: a block published before it holds at least that much.
  const std::size_t size = gRegistrySize.load(std::memory_order_acquire);
  char* const registry = gRegistry.load(std::memory_order_acquire);
  char path[PATH_MAX];
  for (std::size_t at = 0; at < size;) {
    // Another thread may forget this entry meanwhile: only its first byte
    // ever changes once it is in (to NUL), so that byte is read as an atomic.
    const char first = std::atomic_ref<char>(registry[at]).load(std::memory_order_relaxed);
    const std::size_t length = 1 + std::strlen(registry + at + 1);
    if (first != '\0' && length < sizeof path) {
      path[0] = first;
      std::memcpy(path + 1, registry + at + 1, length);  // with its NUL
      ::unlink(path);
    }
    at += length + 1;
  }
}

Error prepareOutputTarget(const std::string& name, OutputTarget* target) {
  *target = OutputTarget();
  target->name = name;
  if (name.empty() || name.back() == '/')
    return Error::system("open", name, name.empty() ? ENOENT : EISDIR);

  struct stat st {};
  bool exists = false;
  if (Error err = followLinks(name, &target->replaced, &st, &exists)) return err;
  if (exists && S_ISDIR(st.st_mode)) return Error::system("open", name, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    target->inPlace = true;
    return {};
  }
  const std::string folder = folderOf(target->replaced);
  struct stat folderStat {};
  if (::stat(folderPath(folder), &folderStat) != 0) return Error::system("open", name, errno);
  if (exists) {
    // A file the user may not write is not replaced behind its back.
    if (::faccessat(AT_FDCWD, target->replaced.c_str(), W_OK, AT_EACCESS) != 0) {
      return Error::system("open", name, errno);
    }
    if (unchangeable(target->replaced)) return Error::system("open", name, EPERM);
    target->exists = true;
    target->overwrite = st.st_nlink > 1;
    const uid_t user = ::geteuid();
    if (!target->overwrite && (folderStat.st_mode & S_ISVTX) != 0 && user != 0 &&
        st.st_uid != user && folderStat.st_uid != user) {
      return Error::system("rename", name, EPERM);
    }
// GCC 12 at -O2 sees an overlapping copy in these string sums that cannot happen (its bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    target->identity = "f" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  } else {
    target->identity = "n" + std::to_string(folderStat.st_dev) + ":" +
                       std::to_string(folderStat.st_ino) + "/" + baseOf(target->replaced);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }
  target->newMode = 0666 & ~currentUmask();

  const int fd = createTemporaryBeside(target->replaced, &target->temporary, &target->slot);
  if (fd < 0) {
    const int err = errno;
    if (exists && (err == EACCES || err == EPERM || err == EROFS)) {
      return Error::failure(name +
                            " cannot be replaced safely: its folder does not let a new file "
                            "be created (" +
                            std::strerror(err) + ")");
    }
    return Error::system("open", name, err);
  }
  ::close(fd);
  return {};
}

Error openOutputTarget(OutputTarget* target) {
  if (target->inPlace) {
    const int fd = openRetrying(target->name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Error::system("open", target->name, errno);
    target->fd = fd;
    return {};
  }
  const int fd = openRetrying(target->temporary.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error::system("open", target->name, errno);
  target->fd = fd;
  return {};
}

ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

Error completeOutputTarget(OutputTarget* target) {
  const int fd = target->fd;
  target->fd = -1;
  if (!target->inPlace && !target->overwrite) {
    Error err;
    if (target->exists) {
      err = keepMetadata(*target, fd);
    } else if (::fchmod(fd, target->newMode) != 0) {
      err = Error::system("keep the attributes of", target->name, errno);
    }
    if (err) {
      ::close(fd);
      discardOutputTarget(target);
      return err;
    }
  }
  // Delayed write errors (NFS, quotas) surface at close; after close() the
  // descriptor is gone whatever it returns, so there is no retry.
  if (::close(fd) != 0) {
    Error err = Error::system("close", target->name, errno);
    discardOutputTarget(target);
    return err;
  }
  target->whole = true;
  return {};
}

Error swapOutputTargets(std::vector<OutputTarget>* targets) {
  // The new files' data reaches the disk before any name leads to it: one
  // syncfs per file system costs far less than an fsync per file when the
  // stores are many.
  if (Error err = syncFileSystems(*targets)) {
    for (OutputTarget& target : *targets) discardOutputTarget(&target);
    return err;
  }
  Error failure;
  {
    FatalSignalsHeld held;
    std::size_t placed = 0;
    for (; placed < targets->size(); ++placed) {
      OutputTarget& target = (*targets)[placed];
      if (target.inPlace || target.overwrite) continue;
      if ((failure = placeOne(&target))) break;
    }
    if (!failure) {
      for (OutputTarget& target : *targets) {
        if (!target.overwrite) continue;
        if ((failure = overwriteOne(&target))) break;
      }
    }
    if (failure) {
      for (std::size_t i = std::min(placed, targets->size()); i-- > 0;) rollBack(&(*targets)[i]);
    }
  }
  if (failure) {
    for (OutputTarget& target : *targets) discardOutputTarget(&target);
    return failure;
  }
  for (OutputTarget& target : *targets) {
    if (target.inPlace) continue;
    FatalSignalsHeld held;
    if (!target.previous.empty()) ::unlink(target.previous.c_str());
    forgetPath(&target.previousSlot);
    target.previous.clear();
    if (!target.temporary.empty()) ::unlink(target.temporary.c_str());
    forgetPath(&target.slot);
    target.temporary.clear();
  }
  // The new names reach the disk before the run says they are there.
  if (Error err = syncFileSystems(*targets)) return err;
  return {};
}

void discardOutputTarget(OutputTarget* target) {
  closeQuietly(target->fd);
  target->fd = -1;
  if (target->temporary.empty()) return;
  FatalSignalsHeld held;
  ::unlink(target->temporary.c_str());
  forgetPath(&target->slot);
  target->temporary.clear();
}

}  // namespace rxsplit
