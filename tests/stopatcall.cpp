// Loaded into rxsplit with LD_PRELOAD by the real file system tests: counts
// the calls that change a file system and stops the process just before the
// chosen one, from outside the program.
//
//   STOPATCALL_LOG=path   each counted call is appended there as
//                         "NUMBER CALL PATH\n" (NUMBER from 1)
//   STOPATCALL_AT=k       before the k-th counted call the process either
//   STOPATCALL_HOW=exit   ends at once with status kStoppedStatus (a kill), or
//   STOPATCALL_HOW=stop   stops itself with SIGSTOP, so that a test can copy
//                         what the disk holds then (a power cut)
//
// The call at which it stops is logged with " (stopped)" and is never made.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "stopatcall.h"

namespace {

std::atomic<long> counted{0};

long stopAt() {
  static const long at = [] {
    const char* text = std::getenv("STOPATCALL_AT");
    return text == nullptr ? 0L : std::strtol(text, nullptr, 10);
  }();
  return at;
}

bool stopByExit() {
  static const bool byExit = [] {
    const char* how = std::getenv("STOPATCALL_HOW");
    return how != nullptr && std::strcmp(how, "exit") == 0;
  }();
  return byExit;
}

/// The log's descriptor, opened by a raw system call so that its opening is
/// neither counted nor passed through the functions below; -1 without a log.
int logDescriptor() {
  static const int fd = [] {
    const char* path = std::getenv("STOPATCALL_LOG");
    if (path == nullptr) return -1;
    return static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }();
  return fd;
}

void appendNumber(char* line, std::size_t size, long number) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && count < sizeof digits);
  std::size_t length = std::strlen(line);
  while (count > 0 && length + 1 < size) line[length++] = digits[--count];
  line[length] = '\0';
}

void appendText(char* line, std::size_t size, const char* text) {
  std::size_t length = std::strlen(line);
  for (; *text != '\0' && length + 1 < size; ++text) {
    // One call, one line, whatever the name holds.
    line[length++] = *text == '\n' ? '?' : *text;
  }
  line[length] = '\0';
}

/// Counts the call `call` on `path`; before the chosen one the process ends
/// or stops. One write per line, so lines of two threads do not mix.
void count(const char* call, const char* path) {
  const int saved = errno;
  const long number = ++counted;
  const bool stopping = number == stopAt();
  const int fd = logDescriptor();
  if (fd >= 0) {
    char line[4200] = "";  // room for a whole path and the newline
    appendNumber(line, sizeof line, number);
    appendText(line, sizeof line, " ");
    appendText(line, sizeof line, call);
    appendText(line, sizeof line, " ");
    appendText(line, sizeof line, path == nullptr ? "-" : path);
    if (stopping) appendText(line, sizeof line, " (stopped)");
    std::size_t length = std::strlen(line);
    line[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, line, length);
  }
  if (stopping) {
    if (stopByExit()) ::_exit(rxsplit::e2e::kStoppedStatus);
    ::kill(::getpid(), SIGSTOP);
  }
  errno = saved;
}

/// Counts the call `call` on the descriptor `fd`, logged by the name it was opened by.
void countDescriptor(const char* call, int fd) {
  const int saved = errno;
  char link[32] = "/proc/self/fd/";
  appendNumber(link, sizeof link, fd);
  char path[4096];
  const long length = ::syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
  path[length > 0 ? length : 0] = '\0';
  errno = saved;
  count(call, length > 0 ? path : nullptr);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool creates(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

mode_t modeArgument(int flags, va_list args) {
  return creates(flags) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

}  // namespace

// The C library declares these with its reserved parameter names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  if (creates(flags)) count("open", path);
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  if (creates(flags)) count("open", path);
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  if (creates(flags)) count("openat", path);
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  if (creates(flags)) count("openat", path);
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  return real(dir, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  count("creat", path);
  static const auto real = next<int (*)(const char*, mode_t)>("creat");
  return real(path, mode);
}

int creat64(const char* path, mode_t mode) {
  count("creat", path);
  static const auto real = next<int (*)(const char*, mode_t)>("creat64");
  return real(path, mode);
}

int mkdir(const char* path, mode_t mode) {
  count("mkdir", path);
  static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
  return real(path, mode);
}

int rename(const char* from, const char* to) {
  count("rename", from);
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  count("renameat", from);
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  count("renameat2", from);
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return real(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  count("link", to);
  static const auto real = next<int (*)(const char*, const char*)>("link");
  return real(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  count("linkat", to);
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return real(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  count("unlink", path);
  static const auto real = next<int (*)(const char*)>("unlink");
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  count("unlinkat", path);
  static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
  return real(dir, path, flags);
}

int rmdir(const char* path) {
  count("rmdir", path);
  static const auto real = next<int (*)(const char*)>("rmdir");
  return real(path);
}

int fsync(int fd) {
  countDescriptor("fsync", fd);
  static const auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

int fdatasync(int fd) {
  countDescriptor("fdatasync", fd);
  static const auto real = next<int (*)(int)>("fdatasync");
  return real(fd);
}

int syncfs(int fd) {
  countDescriptor("syncfs", fd);
  static const auto real = next<int (*)(int)>("syncfs");
  return real(fd);
}

void sync() {
  count("sync", nullptr);
  static const auto real = next<void (*)()>("sync");
  real();
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
