#include <windows.h>

#include <atomic>
#include <mutex>

#include "process/signals.h"

namespace rxsplit {

namespace {

std::atomic<void (*)() noexcept> gCleanup{nullptr};
// Taken by FatalSignalsHeld: a control event's handler, on a thread of its
// own, waits for it before it cleans up and lets the process end.
std::recursive_mutex gHeld;
// Control events whose handler waits for the hold to end.
std::atomic<int> gWaiting{0};

// Ctrl-C and Ctrl-Break (when the console processes them), a closed window,
// logoff, shutdown: the cleanup, then the next handler, in the end the
// system's, which ends the process.
BOOL WINAPI onControlEvent(DWORD) {
  ++gWaiting;
  std::lock_guard<std::recursive_mutex> held(gHeld);
  if (void (*cleanup)() noexcept = gCleanup.load()) cleanup();
  return FALSE;
}

}  // namespace

// A write to a closed pipe fails with an error on Windows; nothing ends the
// process for it.
void ignoreBrokenPipe() {}

// No file-size limit ends a process on Windows.
void ignoreFileSizeLimitSignal() {}

CleanupOnFatalSignals::CleanupOnFatalSignals(void (*cleanup)() noexcept) {
  gCleanup = cleanup;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

CleanupOnFatalSignals::~CleanupOnFatalSignals() {
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  gCleanup = nullptr;
}

bool fatalSignalWaiting() { return gWaiting.load() > 0; }

FatalSignalsHeld::FatalSignalsHeld() : previous_{} { gHeld.lock(); }

FatalSignalsHeld::~FatalSignalsHeld() {
  (void)previous_;  // the signal mask POSIX keeps; here the mutex holds
  gHeld.unlock();
}

}  // namespace rxsplit
