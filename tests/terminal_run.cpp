#include "terminal_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "testing/scratchdir.h"

#ifndef RXSPLIT_BINARY
#error "RXSPLIT_BINARY must name the rxsplit executable"
#endif

namespace rxsplit::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Takes its reason from errno, so nothing that may change errno should come between the failed
// call and this one. Child branches use _exit instead, since an exception there would unwind a
// second copy of the test.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Returns -1 on failure. A pidfd becomes readable when its process ends, which lets one poll wait
// for output and for the end together.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

/// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execRxsplit(const char* program, const char* directory,
                              const rlim_t* fileSizeLimit = nullptr,
                              const rlim_t* addressSpaceLimit = nullptr) {
  // The signal mask survives exec, so a signal blocked in the test process would stay blocked in
  // rxsplit.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored signals stay ignored across exec too; this also undoes the SIGTTOU setting made in
  // runAsJob.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGCONT, SIGTTIN,
                  SIGTTOU, SIGXFSZ}) {
    signal(sig, SIG_DFL);
  }
  if (fileSizeLimit != nullptr) {
    // Soft and hard limit are both set, so an unprivileged program cannot raise its soft limit
    // again.
    rlimit limit{*fileSizeLimit, *fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (addressSpaceLimit != nullptr) {
    rlimit limit{*addressSpaceLimit, *addressSpaceLimit};
    setrlimit(RLIMIT_AS, &limit);
  }
  // A signal test must not leave a core file in the scratch folder.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (chdir(directory) != 0) _exit(126);
  execl(program, "rxsplit", static_cast<char*>(nullptr));
  // Reached only when execl fails. As in a shell, 127 means the program could not be started, and
  // 126 that the preparation before it failed.
  _exit(127);
}

/// In the child, as a job-control shell: starts rxsplit as a job in the
/// terminal's foreground, sends its pid on `pidPipe`, and ends as it ended.
[[noreturn]] void runAsJob(const char* program, const char* directory, int pidPipe,
                           const rlim_t* fileSizeLimit, const rlim_t* addressSpaceLimit) {
  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // The group must exist before tcsetpgrp can name it, so the job does not rely on its parent's
    // setpgid having run yet.
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
    tcsetpgrp(STDIN_FILENO, getpid());
    execRxsplit(program, directory, fileSizeLimit, addressSpaceLimit);  // which sets SIGTTOU back
  }
  // The same call as in the job, so that the group exists whichever process runs first; once the
  // job has called exec this one fails without harm.
  setpgid(job, job);
  ssize_t sent = write(pidPipe, &job, sizeof job);
  (void)sent;
  close(pidPipe);
  int status = 0;
  // Without WUNTRACED this returns for an ended job but not for a stopped one, so the parent stays
  // alive while the job is stopped.
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(126);
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  // Ends by the job's own signal so that decode sees it: a job killed by signal 15 makes this
  // process die of 15 as well. Should the signal not end it, the exit status is 128 + 15 = 143.
  const int sig = WTERMSIG(status);
  signal(sig, SIG_DFL);
  kill(getpid(), sig);
  _exit(128 + sig);
}

/// The state letter of process `pid` in /proc ('T' when stopped), 0 when it cannot be read.
char processState(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  char buf[512] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, file);
  std::fclose(file);
  // "pid (command) S ...": the command may hold spaces and parentheses.
  std::string_view stat(buf, n);
  // Searching from the end skips parentheses inside the name: in "7 (a) b) T 1" the last one is at
  // index 7, so the state is at index 9.
  std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

ExitStatus decode(int status, const rusage& usage) {
  ExitStatus result;
  result.finished = true;
  result.exited = WIFEXITED(status);
  if (result.exited)
    result.code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  // Seconds and microseconds are summed apart: 1 s 600000 us of user time and 0 s 700000 us of
  // system time give 1 + 1.3 = 2.3.
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return result;
}

// Clamped at 0 because poll takes a negative timeout as "wait without limit". Part of a
// millisecond rounds down to 0, so a caller may poll once more without waiting.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

/// Appends what `fd` has to `sink`; false at end of file or on an error other than "nothing yet".
bool drain(int fd, std::string& sink) {
  // Reads until nothing is left, so `fd` must be non-blocking; otherwise the last read would hang
  // while the writer is alive.
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      sink.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A terminal's master side reports EIO, not end of file, once the last slave descriptor is
    // closed; both give false here.
    return n < 0 && errno == EAGAIN;
  }
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

/// A copy of the program in a folder of the temporary directory that every
/// user may enter, made once: the checkout may live below a folder that only
/// its owner can enter (a 0700 home, a folder from mktemp -d), where another
/// user could not start the program the build made.
const std::string& programForAnyUser() {
  // Must come before `program`, whose initializer uses the path. If that initializer throws, the
  // next call runs it again in the same folder, where overwrite_existing accepts a copy already
  // there.
  static const ScratchDir folder;
  static const std::string program = [] {
    namespace fs = std::filesystem;
    std::string copy = folder.path() + "/rxsplit";
    fs::copy_file(RXSPLIT_BINARY, copy, fs::copy_options::overwrite_existing);
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy;
  }();
  return program;
}

}  // namespace

std::string TerminalRun::whyUserCannotRun(const Surroundings::User& user,
                                          const std::string& directory) {
  // Made before the fork, with the test's own rights; the child then merely checks access.
  const std::string& program = programForAnyUser();
  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    // Changing user cannot be undone, hence the separate child. Groups and gid go first, because
    // after setuid the process no longer has the right to change them.
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(1);
    // access checks with the real ids, which setgid and setuid change as well when called by root.
    if (access(program.c_str(), X_OK) != 0) _exit(2);
    if (access(directory.c_str(), X_OK) != 0) _exit(3);
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return "the check of what the user can reach failed";
  switch (WEXITSTATUS(status)) {
    case 0:
      return "";
    case 1:
      return "the test cannot take on that user";
    case 2:
      return "the user cannot reach the temporary directory, where a copy of the program is";
    default:
      return "the user cannot enter the test's folder";
  }
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (!status.finished) return out << "still running";
  if (status.exited)
    out << "exit status " << status.code;
  else
    out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
  return out << ", " << status.cpuSeconds << " s of CPU";
}

TerminalRun::TerminalRun(const std::string& directory, Options options, Surroundings surroundings)
    : screen_(options.size.rows, options.size.cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.size.rows);
  size.ws_col = static_cast<unsigned short>(options.size.cols);
  // The size is set at creation, so the program finds it right from its first query.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  if (tcgetattr(slave_, &initialMode_) != 0) fail("tcgetattr");
  int errFds[2];
  // Close-on-exec keeps the original descriptors out of rxsplit; the copies dup2 makes on 0, 1 and
  // 2 do not carry the flag and stay open.
  if (pipe2(errFds, O_CLOEXEC) != 0) fail("pipe2");
  int pidFds[2] = {-1, -1};
  if (options.jobControl && pipe2(pidFds, O_CLOEXEC) != 0) fail("pipe2");
  bool controlling = options.controllingTerminal;
  const char* dir = directory.c_str();
  // The copy and the pointers are prepared before the fork, which leaves the child no files to
  // copy or strings to build.
  const char* program = surroundings.user ? programForAnyUser().c_str() : RXSPLIT_BINARY;
  int outFd = slave_;
  int outFds[2] = {-1, -1};
  if (surroundings.standardOutputClosed) {
    if (pipe2(outFds, O_CLOEXEC) != 0) fail("pipe2");
    // With no reader left, a write to the other end raises SIGPIPE, or fails with EPIPE if that
    // signal is ignored.
    close(outFds[0]);
    outFd = outFds[1];
  }
  const rlim_t* fileSizeLimit = surroundings.fileSizeLimit ? &*surroundings.fileSizeLimit : nullptr;
  const rlim_t* addressSpaceLimit =
      surroundings.addressSpaceLimit ? &*surroundings.addressSpaceLimit : nullptr;
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // Only a session leader without a terminal can take one through TIOCSCTTY, so this has to come
    // first.
    setsid();
    if (controlling) ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFds[1], STDERR_FILENO);
    close(slave_);
    // A master descriptor left open in the child would keep the terminal alive after
    // closeTerminal.
    close(master_);
    if (surroundings.user) {
      // The folder is entered later, in execRxsplit, and so with this user's rights: one the user
      // may not enter ends in status 126.
      if (setgroups(0, nullptr) != 0 || setgid(surroundings.user->gid) != 0 ||
          setuid(surroundings.user->uid) != 0) {
        _exit(126);
      }
    }
    if (pidFds[1] >= 0) runAsJob(program, dir, pidFds[1], fileSizeLimit, addressSpaceLimit);
    execRxsplit(program, dir, fileSizeLimit, addressSpaceLimit);
  }
  if (outFds[1] >= 0) close(outFds[1]);
  // While the harness held a writing end, the error pipe would never report end of file.
  close(errFds[1]);
  jobPid_ = pid_;
  if (pidFds[0] >= 0) {
    // Closed before the read, so that a child that dies without sending a pid makes the read
    // return 0 instead of blocking.
    close(pidFds[1]);
    pid_t job = -1;
    if (::read(pidFds[0], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) fail("job pid");
    close(pidFds[0]);
    jobPid_ = job;
  }
  errPipe_ = errFds[0];
  setNonBlocking(master_);
  setNonBlocking(errPipe_);
  // Keeps a program started later by the same test from inheriting this terminal and holding it
  // open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The pid cannot have been reused yet: even if the child has ended, it remains a zombie until
  // reap collects it.
  pidfd_ = openPidfd(pid_);
  if (pidfd_ < 0) fail("pidfd_open");
}

TerminalRun::~TerminalRun() {
  // Once reaped, the pid may belong to another process, so the kill depends on status_ being
  // empty.
  if (!status_) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  for (int fd : {pidfd_, master_, slave_, errPipe_}) {
    if (fd >= 0) close(fd);
  }
}

void TerminalRun::type(std::string_view keys) {
  if (master_ < 0) return;
  while (!keys.empty()) {
    ssize_t n = ::write(master_, keys.data(), keys.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The input queue is full. Reading output meanwhile lets a program that is itself blocked
        // on writing go on and take its input.
        pump(milliseconds(10));
        continue;
      }
      return;  // the terminal is gone; the test sees it in the exit status
    }
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TerminalRun::readAvailable() {
  if (master_ >= 0) {
    std::string chunk;
    drain(master_, chunk);
    if (!chunk.empty()) {
      output_ += chunk;
      screen_.feed(chunk);
    }
  }
  // At end of file the pipe leaves pump's poll set; kept there, it would make every poll return at
  // once.
  if (errPipe_ >= 0 && !drain(errPipe_, errors_)) {
    close(errPipe_);
    errPipe_ = -1;
  }
}

bool TerminalRun::pump(milliseconds timeout) {
  std::vector<pollfd> fds;
  if (master_ >= 0) fds.push_back({master_, POLLIN, 0});
  if (errPipe_ >= 0) fds.push_back({errPipe_, POLLIN, 0});
  // An ended process keeps its pidfd readable, so it is polled only until it has been reaped.
  if (!status_) fds.push_back({pidfd_, POLLIN, 0});
  int ready = poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
  readAvailable();
  if (!status_) {
    for (const pollfd& p : fds) {
      if (p.fd == pidfd_ && p.revents != 0) reap(false);
    }
  }
  return ready > 0;
}

void TerminalRun::reap(bool wait) {
  int status = 0;
  rusage usage{};
  // With WNOHANG a running process gives 0, and status_ stays empty. Under job control this reaps
  // the job's parent, whose usage on Linux includes the job it waited for.
  pid_t got = wait4(pid_, &status, wait ? 0 : WNOHANG, &usage);
  if (got != pid_) return;
  status_ = decode(status, usage);
  // Read the mode the program left, then let go of the slave so that the
  // master reports the end of the output once everything is read.
  if (slave_ >= 0) {
    termios mode{};
    if (tcgetattr(slave_, &mode) == 0) modeAtExit_ = mode;
    close(slave_);
    slave_ = -1;
  }
  // One deadline for both loops: a descendant that outlives the program may hold the terminal or
  // the pipe open, and the end of output would then not come.
  auto deadline = Clock::now() + kPatience;
  while (master_ >= 0 && Clock::now() < deadline) {
    std::string chunk;
    bool more = drain(master_, chunk);
    output_ += chunk;
    screen_.feed(chunk);
    if (!more) break;
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, remainingMs(deadline));
  }
  while (errPipe_ >= 0 && Clock::now() < deadline) {
    if (!drain(errPipe_, errors_)) {
      close(errPipe_);
      errPipe_ = -1;
      break;
    }
    pollfd p{errPipe_, POLLIN, 0};
    poll(&p, 1, remainingMs(deadline));
  }
}

bool TerminalRun::waitFor(const std::function<bool(const Screen&)>& condition,
                          milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    readAvailable();
    // Tested before status_, so a condition met by the program's last output still counts: reap
    // has read it by the time the loop comes round.
    if (condition(screen_)) return true;
    if (status_ || Clock::now() >= deadline) return false;
    pump(milliseconds(remainingMs(deadline)));
  }
}

bool TerminalRun::waitForLine(std::string_view line, milliseconds timeout) {
  return waitFor(
      [line](const Screen& screen) {
        for (const std::string& l : screen.lines()) {
          if (l == line) return true;
        }
        return false;
      },
      timeout);
}

bool TerminalRun::waitForRawMode(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    // Both sides of a pseudo-terminal share one mode, so the harness sees through its slave
    // descriptor what the program set.
    std::optional<termios> mode = currentMode();
    if (mode && (mode->c_lflag & ICANON) == 0) return true;
    if (status_ || Clock::now() >= deadline) return false;
    // The mode change itself makes no event to wait for; output usually follows it.
    pump(milliseconds(std::min(5, remainingMs(deadline))));
  }
}

bool TerminalRun::waitForKeysRead(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    int unread = 0;
    if (slave_ >= 0 && ioctl(slave_, FIONREAD, &unread) == 0 && unread == 0) return true;
    if (status_ || Clock::now() >= deadline) return false;
    // A read of the keys makes no event to wait for.
    pump(milliseconds(std::min(5, remainingMs(deadline))));
  }
}

ExitStatus TerminalRun::waitExit(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline) pump(milliseconds(remainingMs(deadline)));
  // At the deadline the default ExitStatus is returned, with `finished` false; the process is left
  // running and can be waited for again.
  return status_.value_or(ExitStatus{});
}

void TerminalRun::sendSignal(int sig) { kill(jobPid_, sig); }

bool TerminalRun::waitForStopped(bool stopped, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    readAvailable();
    // An unreadable state is 0, not 'T', so waiting for "not stopped" also succeeds for a process
    // that is gone.
    if ((processState(jobPid_) == 'T') == stopped) return true;
    if (status_ || Clock::now() >= deadline) return false;
    // A stop makes no event to wait for.
    pump(milliseconds(std::min(5, remainingMs(deadline))));
  }
}

void TerminalRun::resize(TerminalSize size, Rewrap rewrap) {
  readAvailable();
  // Comes before the ioctl, so that what the program draws in answer to SIGWINCH meets a screen of
  // the new size.
  screen_.resize(size.rows, size.cols, rewrap);
  winsize window{};
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_col = static_cast<unsigned short>(size.cols);
  if (ioctl(master_, TIOCSWINSZ, &window) != 0) fail("TIOCSWINSZ");
}

void TerminalRun::closeTerminal() {
  readAvailable();
  if (slave_ >= 0) close(slave_);
  // The value -1 tells the other methods that the side is closed: type returns at once, pump
  // leaves the master out, and currentMode falls back on modeAtExit_.
  slave_ = -1;
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::optional<termios> TerminalRun::currentMode() const {
  if (slave_ >= 0) {
    termios mode{};
    if (tcgetattr(slave_, &mode) == 0) return mode;
    return std::nullopt;
  }
  return modeAtExit_;
}

std::string TerminalRun::describe() const {
  std::string out = screen_.dump();
  out += "terminal output (" + std::to_string(output_.size()) + " bytes): ";
  // Shows the tail alone: of 3200 bytes, those from offset 200 on, while the count above still
  // says 3200.
  out += escaped(output_.size() > 3000 ? output_.substr(output_.size() - 3000) : output_);
  out += "\nstandard error: " + escaped(errors_) + "\n";
  return out;
}

PlainRun runWithoutTerminal(const std::string& directory, milliseconds timeout) {
  int outFds[2];
  int errFds[2];
  if (pipe2(outFds, O_CLOEXEC) != 0 || pipe2(errFds, O_CLOEXEC) != 0) fail("pipe2");
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull < 0) fail("open /dev/null");
  const char* dir = directory.c_str();
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened either
    dup2(devNull, STDIN_FILENO);
    dup2(outFds[1], STDOUT_FILENO);
    dup2(errFds[1], STDERR_FILENO);
    execRxsplit(RXSPLIT_BINARY, dir);
  }
  close(devNull);
  close(outFds[1]);
  close(errFds[1]);
  PlainRun run;
  auto deadline = Clock::now() + timeout;
  // These pipes stay blocking, so each is read once per poll, and only after poll has reported
  // something for it.
  std::vector<pollfd> fds{{outFds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
  std::string* sinks[] = {&run.out, &run.err};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    poll(fds.data(), fds.size(), remainingMs(deadline));
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the entry can stay and `fds` keeps its indexes in
        // step with `sinks`.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  // Closed pipes do not prove that the process has ended, so its end is awaited separately, in
  // what remains of the timeout.
  int pidfd = openPidfd(pid);
  pollfd p{pidfd, POLLIN, 0};
  if (pidfd >= 0 && poll(&p, 1, remainingMs(deadline)) <= 0) {
    kill(pid, SIGKILL);  // too slow: the status says "still running"
    int status = 0;
    waitpid(pid, &status, 0);
    close(pidfd);
    // The output read so far is returned with the default status.
    return run;
  }
  if (pidfd >= 0) close(pidfd);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.status = decode(status, usage);
  return run;
}

}  // namespace rxsplit::e2e
