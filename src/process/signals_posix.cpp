/*
 * Gives the fatal signals one handler, which calls the cleanup and then lets the signal end the
 * process, and can hold those signals off for a short step. The cleanup and the actions found are
 * process-wide globals, while each FatalSignalsHeld keeps its own saved mask and changes only the
 * calling thread's.
 */
#include <signal.h>

#include <cstring>
#include <iterator>

#include "process/fatalsignals_posix.h"
#include "process/signals.h"

namespace rxsplit {

namespace {

// Shared with the signal handler, hence plain globals.
void (*volatile gCleanup)() noexcept = nullptr;
// Entry i belongs to kFatalSignals[i]; the constructor and destructor rely on the same order.
struct sigaction gPrevious[std::size(kFatalSignals)];

void onFatalSignal(int signal) {
  if (auto cleanup = gCleanup) cleanup();
  endBySignal(signal);
}

void ignoreSignal(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, nullptr);
}

}  // namespace

void endBySignal(int signal) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  // Blocked while the handler runs; delivered, with the default action, as
  // soon as it returns.
  raise(signal);
}

void ignoreBrokenPipe() { ignoreSignal(SIGPIPE); }

void ignoreFileSizeLimitSignal() { ignoreSignal(SIGXFSZ); }

CleanupOnFatalSignals::CleanupOnFatalSignals(void (*cleanup)() noexcept) {
  // Set before any handler is installed, so a signal arriving during the loop below already finds
  // it.
  gCleanup = cleanup;
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  // Blocks every fatal signal while the handler runs, so a second one cannot interrupt the cleanup
  // on that thread.
  for (int signal : kFatalSignals) sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], nullptr, &gPrevious[i]);
    if (gPrevious[i].sa_handler != SIG_IGN) sigaction(kFatalSignals[i], &action, nullptr);
  }
}

CleanupOnFatalSignals::~CleanupOnFatalSignals() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &gPrevious[i], nullptr);
  }
  // Cleared last, once no signal leads to the handler any more.
  gCleanup = nullptr;
}

bool fatalSignalWaiting() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (int signal : kFatalSignals) {
    if (sigismember(&waiting, signal) != 1) continue;
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
  }
  return false;
}

// With glibc a sigset_t is 128 bytes, exactly the 16 words of 8 bytes.
static_assert(sizeof(sigset_t) <= sizeof(std::uint64_t[16]));

FatalSignalsHeld::FatalSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kFatalSignals) sigaddset(&held, signal);
  sigaddset(&held, SIGTSTP);
  sigset_t previous;
  // Adds to the mask and saves what was there, so the end of a nested object leaves the outer
  // one's signals blocked.
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  std::memcpy(previous_, &previous, sizeof previous);
}

FatalSignalsHeld::~FatalSignalsHeld() {
  sigset_t previous;
  std::memcpy(&previous, previous_, sizeof previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace rxsplit
