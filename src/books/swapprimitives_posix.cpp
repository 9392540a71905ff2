// syncfs and FS_IOC_GETFLAGS are Linux's: this file is built for Linux, the
// one POSIX system the program is made for.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "books/filemetadata_posix.h"
#include "books/outputtarget.h"
#include "books/swapprimitives.h"
#include "books/temporaryname.h"
#include "files/pathparts.h"

namespace rxsplit {

namespace {

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

/// `folder` as a name that stat() and open() take.
std::string folderPath(const std::string& folder) { return folder.empty() ? "." : folder; }

std::string identityText(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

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
  if (::stat(folderPath(folderOf(link)).c_str(), &folder) != 0) return false;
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
      if (::stat(folderPath(folderOf(current)).c_str(), &folder) != 0) {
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

int renameRetrying(const char* from, const char* to) {
  int result;
  do {
    result = ::rename(from, to);
  } while (result != 0 && errno == EINTR);
  return result;
}

/// Syncs the entries of `folder`, or with `wholeFileSystem` every file of
/// the file system that holds it.
Error syncFolderOrFileSystem(const std::string& folder, const std::string& name,
                             bool wholeFileSystem) {
  const int fd = openRetrying(folderPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error::system("sync", name, errno);
  const int result = wholeFileSystem ? ::syncfs(fd) : ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // A folder that cannot be flushed on its own (some network file systems)
  // is no failure: its entries reach the disk with the file system.
  if (result != 0 && !(err == EINVAL && !wholeFileSystem)) return Error::system("sync", name, err);
  return {};
}

}  // namespace

Error findOutputPlace(const std::string& name, OutputPlace* place) {
  *place = OutputPlace();
  if (name.empty() || name.back() == '/')
    return Error::system("open", name, name.empty() ? ENOENT : EISDIR);
  struct stat st {};
  bool exists = false;
  if (Error err = followLinks(name, &place->path, &st, &exists)) return err;
  if (!exists) return {};
  FileFacts& facts = place->facts;
  facts.exists = true;
  facts.identity = identityText(st);
  facts.links = static_cast<std::uint64_t>(st.st_nlink);
  facts.regular = S_ISREG(st.st_mode);
  if (S_ISDIR(st.st_mode)) return Error::system("open", name, EISDIR);
  if (!facts.regular || facts.links > 1) return {};  // the caller refuses these
  // A file the user may not write is not replaced behind its back.
  if (::faccessat(AT_FDCWD, place->path.c_str(), W_OK, AT_EACCESS) != 0) {
    return Error::system("open", name, errno);
  }
  if (unchangeable(place->path)) return Error::system("open", name, EPERM);
  struct stat folder {};
  if (::stat(folderPath(folderOf(place->path)).c_str(), &folder) != 0) {
    return Error::system("open", name, errno);
  }
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && st.st_uid != user && folder.st_uid != user) {
    return Error::system("rename", name, EPERM);
  }
  return {};
}

std::string identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return identityText(st);
}

Error createPrivateTemporary(const std::string& file, bool replacing, const std::string& name,
                             std::string* temporary) {
  const std::string folder = folderOf(file);
  const std::string base = baseOf(file);
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    std::string candidate =
        temporaryNameBeside(folder, base, static_cast<std::uint64_t>(::getpid()));
    const int fd = openRetrying(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      *temporary = std::move(candidate);
      return {};
    }
    err = errno;
  }
  if (replacing && (err == EACCES || err == EPERM || err == EROFS)) {
    return Error::failure(name +
                          " cannot be replaced safely: its folder does not let a new file "
                          "be created (" +
                          std::strerror(err) + ")");
  }
  return Error::system("open", name, err);
}

Error openTemporary(const std::string& temporary, const std::string& name, int* fd) {
  *fd = openRetrying(temporary.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (*fd < 0) return Error::system("open", name, errno);
  return {};
}

ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

Error closeWholeTemporary(int fd, const std::string& oldFile, const std::string& name) {
  Error err;
  if (oldFile.empty()) {
    if (::fchmod(fd, 0666 & ~currentUmask()) != 0 && !attributeUnsupported(errno)) {
      err = Error::system("keep the attributes of", name, errno);
    }
  } else {
    const char* old = oldFile.c_str();
    int from = openRetrying(old, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0 && errno == EACCES) {
      from = openRetrying(old, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (from < 0) {
      err = Error::system("open", name, errno);
    } else {
      err = copyFileMetadata(from, fd, name);
      ::close(from);
    }
  }
  // The file's writeback starts now, without a wait, while the other files
  // are written: the one syncfs of the set then finds most of it on its
  // way. A hint only; a failure to write back is the syncfs's to tell.
  if (!err) static_cast<void>(::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE));
  // Delayed write errors (NFS, quotas) surface at close; after close() the
  // descriptor is gone whatever it returns, so there is no retry.
  if (::close(fd) != 0 && !err) err = Error::system("close", name, errno);
  return err;
}

Error keepOldAt(const std::string& file, const std::string& backup, const std::string&,
                const std::string& name) {
  int result;
  do {
    result = ::link(file.c_str(), backup.c_str());
  } while (result != 0 && errno == EINTR);
  if (result == 0) return {};
  // FAT and exFAT have no hard links (EPERM), some FUSE file systems say so
  // otherwise.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) {
    return Error::system("rename", name, errno);
  }
  if (renameRetrying(file.c_str(), backup.c_str()) != 0) {
    return Error::system("rename", name, errno);
  }
  return {};
}

Error placeNew(const std::string& temporary, const std::string& file, const std::string&, bool,
               const std::string& name) {
  if (renameRetrying(temporary.c_str(), file.c_str()) != 0) {
    return Error::system("rename", name, errno);
  }
  return {};
}

Error giveBackOld(const std::string& backup, const std::string& file, const std::string& name) {
  if (renameRetrying(backup.c_str(), file.c_str()) != 0) {
    return Error::system("rename", name, errno);
  }
  return {};
}

Error fullFolderPath(const std::string& folder, std::string* full, const std::string& name) {
  char* resolved = ::realpath(folderPath(folder).c_str(), nullptr);
  if (resolved == nullptr) return Error::system("open", name, errno);
  *full = resolved;
  std::free(resolved);
  if (full->back() != '/') *full += '/';
  return {};
}

bool nameExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// No attribute hides a file here: a name beginning with "." is what does.
void showOutput(const std::string&) {}

Error removeName(const std::string& path, const std::string& name) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error::system("remove", name, errno);
  return {};
}

void removeNameNow(const char* path) noexcept { ::unlink(path); }

Error syncFileSystemOf(const std::string& folder, const std::string& name) {
  return syncFolderOrFileSystem(folder, name, true);
}

Error syncFolder(const std::string& folder, const std::string& name) {
  return syncFolderOrFileSystem(folder, name, false);
}

Error writeDurableFile(const std::string& path, const std::string& bytes, const std::string& name) {
  const int fd =
      openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::system("open", name, errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return Error::system("write", name, err);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return Error::system("sync", name, err);
  }
  if (::close(fd) != 0) return Error::system("close", name, errno);
  return {};
}

}  // namespace rxsplit
