#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/outputfile.h"
#include "files/outputtarget.h"
#include "files/temporaryname.h"

namespace rxsplit {

namespace {

// The temporary being written, for a signal handler to remove: a fixed
// buffer and a flag, since a handler may neither allocate nor lock.
char gTemporary[PATH_MAX + 1];
volatile sig_atomic_t gHasTemporary = 0;

/// Blocks the signals whose handlers remove the temporary while it is made
/// or renamed, so that none finds it half registered.
class FatalSignalsBlocked {
 public:
  FatalSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~FatalSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  FatalSignalsBlocked(const FatalSignalsBlocked&) = delete;
  FatalSignalsBlocked& operator=(const FatalSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void registerTemporary(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  gHasTemporary = 0;
  std::memcpy(gTemporary, path.c_str(), path.size() + 1);
  gHasTemporary = 1;
}

void forgetTemporary() { gHasTemporary = 0; }

int openRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Error openInPlace(const std::string& name, OutputTarget* target) {
  int fd = openRetrying(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Error::system("open", name, errno);
  target->fd = fd;
  return {};
}

/// Creates a new file "FOLDER/.BASE.XXXXXX" beside `file`; -1 with errno on failure.
int createTemporaryBeside(const std::string& file, std::string* temporary) {
  std::size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        temporaryNameBeside(folder, base, static_cast<std::uint64_t>(::getpid()));
    int fd = openRetrying(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *temporary = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void removeUnfinishedOutput() noexcept {
  if (gHasTemporary) ::unlink(gTemporary);
}

Error openOutputTarget(const std::string& name, OutputTarget* target) {
  *target = OutputTarget();
  if (name.empty() || name.back() == '/') return openInPlace(name, target);

  std::string replaced = name;
  struct stat st {};
  bool exists = false;
  if (::lstat(name.c_str(), &st) == 0) {
    exists = true;
    if (S_ISLNK(st.st_mode)) {
      char* resolved = ::realpath(name.c_str(), nullptr);
      if (resolved == nullptr) return openInPlace(name, target);  // dangling: as the link says
      replaced = resolved;
      std::free(resolved);
      if (::stat(replaced.c_str(), &st) != 0) return Error::system("open", name, errno);
    }
  } else if (errno != ENOENT) {
    return Error::system("open", name, errno);
  }
  if (exists && !S_ISREG(st.st_mode)) return openInPlace(name, target);
  // A file the user may not write is not replaced behind its back either.
  if (exists && ::faccessat(AT_FDCWD, replaced.c_str(), W_OK, AT_EACCESS) != 0) {
    return Error::system("open", name, errno);
  }

  FatalSignalsBlocked blocked;
  std::string temporary;
  int fd = createTemporaryBeside(replaced, &temporary);
  if (fd < 0) {
    int err = errno;
    if (exists && (err == EACCES || err == EPERM)) return openInPlace(name, target);
    return Error::system("open", name, err);
  }
  if (exists) {
    // The old owner where this user may give it (root may); otherwise the
    // replacing user owns the file. The permission bits are kept either way.
    [[maybe_unused]] int owned = ::fchown(fd, st.st_uid, st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
      [[maybe_unused]] int kept = ::fchmod(fd, st.st_mode & 0777);
    }
  }
  registerTemporary(temporary);
  target->fd = fd;
  target->temporary = std::move(temporary);
  target->replaced = std::move(replaced);
  return {};
}

ssize_t writeToOutputTarget(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

Error commitOutputTarget(const std::string& name, OutputTarget* target) {
  int fd = target->fd;
  target->fd = -1;
  // Delayed write errors (NFS, quotas) surface at close; after close() the
  // descriptor is gone whatever it returns, so there is no retry.
  if (::close(fd) != 0) {
    Error err = Error::system("close", name, errno);
    discardOutputTarget(target);
    return err;
  }
  if (target->temporary.empty()) return {};
  FatalSignalsBlocked blocked;
  if (::rename(target->temporary.c_str(), target->replaced.c_str()) != 0) {
    Error err = Error::system("rename", name, errno);
    discardOutputTarget(target);
    return err;
  }
  forgetTemporary();
  target->temporary.clear();
  return {};
}

void discardOutputTarget(OutputTarget* target) {
  if (target->fd >= 0) ::close(target->fd);
  target->fd = -1;
  if (!target->temporary.empty()) {
    FatalSignalsBlocked blocked;
    ::unlink(target->temporary.c_str());
    forgetTemporary();
    target->temporary.clear();
  }
}

}  // namespace rxsplit
