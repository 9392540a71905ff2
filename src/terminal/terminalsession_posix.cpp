#include "terminal/terminalsession.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

#include "process/fatalsignals_posix.h"
#include "terminal/escapes.h"

namespace rxsplit {

namespace {

// Answered by the prompt between frames, not in the handler.
constexpr int kNotedSignals[] = {SIGTSTP, SIGWINCH, SIGCONT};

// Shared with the signal handlers, hence plain globals.
volatile std::sig_atomic_t gActive = 0;
volatile std::sig_atomic_t gRaw = 0;
volatile std::sig_atomic_t gCursorHidden = 0;
volatile std::sig_atomic_t gStopAsked = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gContinued = 0;
int gInFd = -1;
int gOutFd = -1;
int gWake[2] = {-1, -1};  // the handlers write a byte to [1]; the prompt polls [0]
struct termios gSaved;
struct termios gRawMode;
struct sigaction gPreviousNotedActions[std::size(kNotedSignals)];
struct sigaction gPreviousPipeAction;

void writeAll(int fd, std::string_view bytes) {
  ssize_t ignored = write(fd, bytes.data(), bytes.size());
  (void)ignored;
}

void restoreOnFatalSignal(int) noexcept { restoreTerminal(); }

// The flag is set before the byte is written, so a reader woken by the pipe finds it. `errno` is
// put back because the interrupted code may be about to read it.
void onNotedSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGTSTP) gStopAsked = 1;
  if (signal == SIGWINCH) gResized = 1;
  if (signal == SIGCONT) gContinued = 1;
  if (gWake[1] >= 0) {
    const char byte = 0;
    ssize_t ignored = write(gWake[1], &byte, 1);  // a full pipe already wakes the prompt
    (void)ignored;
  }
  errno = savedErrno;
}

sigset_t signalSet(bool withNoted) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kFatalSignals) sigaddset(&set, signal);
  if (withNoted) {
    for (const int signal : kNotedSignals) sigaddset(&set, signal);
  }
  return set;
}

void restoreAtExit() { restoreTerminal(); }

}  // namespace

// Clearing `gActive` first makes a later call, such as the exit hook's after the destructor,
// return at once.
void restoreTerminal() {
  if (!gActive) return;
  gActive = 0;
  if (gRaw) {
    gRaw = 0;
    tcsetattr(gInFd, TCSANOW, &gSaved);
  }
  if (gCursorHidden) {
    gCursorHidden = 0;
    writeAll(gOutFd, kCursorShow);
  }
}

TerminalSession::TerminalSession(int inFd, int outFd) {
  if (gActive) return;
  owner_ = true;
  static const bool registered = std::atexit(restoreAtExit) == 0;
  (void)registered;

  gInFd = inFd;
  gOutFd = outFd;
  gRaw = 0;
  gCursorHidden = 0;
  gStopAsked = 0;
  gResized = 0;
  gContinued = 0;

  const sigset_t blocked = signalSet(true);
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &blocked, &previousMask);
  if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  setFatalSignalStep(FatalSignalStep::kRestoreTerminal, restoreOnFatalSignal);
  struct sigaction note {};
  note.sa_handler = onNotedSignal;
  note.sa_mask = blocked;
  note.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kNotedSignals); ++i) {
    sigaction(kNotedSignals[i], nullptr, &gPreviousNotedActions[i]);
    if (gPreviousNotedActions[i].sa_handler != SIG_IGN) sigaction(kNotedSignals[i], &note, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gPreviousPipeAction);

  if (isatty(inFd) && tcgetattr(inFd, &gSaved) == 0) {
    gRawMode = gSaved;
    gRawMode.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    gRawMode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    gRawMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    gRawMode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    gRawMode.c_cflag |= CS8;
    gRawMode.c_cc[VMIN] = 1;
    gRawMode.c_cc[VTIME] = 0;
    // TCSANOW keeps keys typed ahead of the prompt.
    gRaw = tcsetattr(inFd, TCSANOW, &gRawMode) == 0;
    raw_ = gRaw;
  }
  gActive = 1;
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

TerminalSession::~TerminalSession() {
  if (!owner_) return;
  const sigset_t blocked = signalSet(true);
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &blocked, &previousMask);
  restoreTerminal();
  setFatalSignalStep(FatalSignalStep::kRestoreTerminal, nullptr);
  for (std::size_t i = 0; i < std::size(kNotedSignals); ++i) {
    sigaction(kNotedSignals[i], &gPreviousNotedActions[i], nullptr);
  }
  sigaction(SIGPIPE, &gPreviousPipeAction, nullptr);
  for (int& fd : gWake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  const bool stopAsked = gStopAsked;
  gStopAsked = 0;
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  if (stopAsked) raise(SIGTSTP);  // the stop that came too late for the prompt
}

void TerminalSession::setCursorHidden(bool hidden) {
  if (owner_) gCursorHidden = hidden ? 1 : 0;
}

TerminalSession::Signals TerminalSession::takeSignals() {
  Signals signals;
  if (!owner_) return signals;
  // Emptied first: a signal that comes after this leaves a byte for the next poll.
  char bytes[64];
  // Three resizes leave three bytes but one flag: the first read takes all three, the second finds
  // the pipe empty, and `resized` is reported once.
  while (gWake[0] >= 0 && read(gWake[0], bytes, sizeof bytes) > 0) {
  }
  if (gStopAsked) {
    gStopAsked = 0;
    signals.stop = true;
  }
  if (gResized) {
    gResized = 0;
    signals.resized = true;
  }
  if (gContinued) {
    gContinued = 0;
    signals.continued = true;
  }
  return signals;
}

int TerminalSession::wakeFd() const { return owner_ ? gWake[0] : -1; }

void TerminalSession::suspend() {
  if (!owner_) return;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &stop, &previousMask);
  // `gRaw` and `gCursorHidden` stay set, unlike in `restoreTerminal`, because `retake` reads them
  // to know what to take back.
  if (gRaw) tcsetattr(gInFd, TCSANOW, &gSaved);
  if (gCursorHidden) writeAll(gOutFd, kCursorShow);

  // With `onNotedSignal` still installed, the raised signal would only set a flag and the process
  // would run on.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  struct sigaction ours;
  sigaction(SIGTSTP, &defaultAction, &ours);
  raise(SIGTSTP);  // pending until unblocked just below, where the process stops
  sigset_t unblocked = previousMask;
  // Removed explicitly, since a caller that already blocked SIGTSTP would otherwise leave the stop
  // pending.
  sigdelset(&unblocked, SIGTSTP);
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);

  // Continued (or never stopped, in an orphaned process group).
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  gContinued = 0;  // this continue is answered here
  retake();
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

void TerminalSession::retake() {
  if (!owner_) return;
  if (gRaw) tcsetattr(gInFd, TCSANOW, &gRawMode);
  if (gCursorHidden) writeAll(gOutFd, kCursorHide);
}

}  // namespace rxsplit
