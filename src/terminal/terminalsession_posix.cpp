#include "terminal/terminalsession.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>

#include "terminal/escapes.h"

namespace rxsplit {

namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Shared with the signal handler, hence plain globals.
volatile std::sig_atomic_t gActive = 0;
volatile std::sig_atomic_t gRaw = 0;
volatile std::sig_atomic_t gCursorHidden = 0;
int gInFd = -1;
int gOutFd = -1;
struct termios gSaved;
struct sigaction gPreviousActions[std::size(kFatalSignals)];
struct sigaction gPreviousPipeAction;

void onFatalSignal(int signal) {
  restoreTerminal();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  // Blocked while this handler runs; delivered, with the default action, as
  // soon as it returns.
  raise(signal);
}

sigset_t fatalSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kFatalSignals) sigaddset(&set, signal);
  return set;
}

void restoreAtExit() { restoreTerminal(); }

}  // namespace

void restoreTerminal() {
  if (!gActive) return;
  gActive = 0;
  if (gRaw) {
    gRaw = 0;
    tcsetattr(gInFd, TCSANOW, &gSaved);
  }
  if (gCursorHidden) {
    gCursorHidden = 0;
    ssize_t ignored = write(gOutFd, kCursorShow.data(), kCursorShow.size());
    (void)ignored;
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

  const sigset_t fatal = fatalSignalSet();
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &fatal, &previousMask);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_mask = fatal;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], nullptr, &gPreviousActions[i]);
    if (gPreviousActions[i].sa_handler != SIG_IGN) sigaction(kFatalSignals[i], &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gPreviousPipeAction);

  struct termios raw;
  if (isatty(inFd) && tcgetattr(inFd, &gSaved) == 0) {
    raw = gSaved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW keeps keys typed ahead of the prompt.
    gRaw = tcsetattr(inFd, TCSANOW, &raw) == 0;
    raw_ = gRaw;
  }
  gActive = 1;
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

TerminalSession::~TerminalSession() {
  if (!owner_) return;
  const sigset_t fatal = fatalSignalSet();
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &fatal, &previousMask);
  restoreTerminal();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
  }
  sigaction(SIGPIPE, &gPreviousPipeAction, nullptr);
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

void TerminalSession::setCursorHidden(bool hidden) {
  if (owner_) gCursorHidden = hidden ? 1 : 0;
}

}  // namespace rxsplit
