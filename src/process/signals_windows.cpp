#include <windows.h>

#include <atomic>
#include <mutex>

#include "process/clock.h"
#include "process/signals.h"
#include "process/standardstreams.h"
#include "process/stopline.h"

namespace rxsplit {

namespace {

std::atomic<void (*)() noexcept> gCleanup{nullptr};
// Taken by FatalSignalsHeld: a control event's handler, on a thread of its
// own, waits for it before it cleans up, and ends the process still holding
// it, so that no thread goes on with the files meanwhile.
std::recursive_mutex gHeld;
// Control events whose handler waits for the hold to end.
std::atomic<int> gWaiting{0};
// How deep this thread's holds nest: the outermost one lets the event act.
thread_local int tHolds = 0;

// The status `cmd` shows for a program ended by Ctrl-C, whatever the event:
// a batch file or a scheduler tells a stop from a success by it.
constexpr UINT kStoppedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// What a fatal signal's default action is on POSIX: the end, at once,
// without the C runtime's exit, with the status that says so.
[[noreturn]] void endByControlEvent() {
  TerminateProcess(GetCurrentProcess(), kStoppedStatus);
  ExitProcess(kStoppedStatus);
}

// Ctrl-C and Ctrl-Break (when the console processes them), a closed window,
// logoff, shutdown: once no step is held, the cleanup, then the end. Every
// stop of a run ends here; what a stop does besides belongs in `cleanup`.
BOOL WINAPI onControlEvent(DWORD) {
  ++gWaiting;
  gHeld.lock();  // never given back: the process ends with it
  if (void (*cleanup)() noexcept = gCleanup.load()) cleanup();
  endByControlEvent();
}

std::atomic<bool (*)() noexcept> gToFinish{nullptr};

// Registered before the clean-up's handler, so called after it.
BOOL WINAPI tellStop(DWORD) {
  std::lock_guard<std::recursive_mutex> held(gHeld);
  if (bool (*toFinish)() noexcept = gToFinish.load()) {
    writeStandardError(localTimestamp() + " " + (toFinish() ? kStoppedToFinish : kStoppedAsItWas) +
                       "\n");
  }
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

TellStopOnFatalSignals::TellStopOnFatalSignals(bool (*toFinish)() noexcept) {
  gToFinish = toFinish;
  SetConsoleCtrlHandler(tellStop, TRUE);
}

TellStopOnFatalSignals::~TellStopOnFatalSignals() {
  end();
  SetConsoleCtrlHandler(tellStop, FALSE);
}

void TellStopOnFatalSignals::end() { gToFinish = nullptr; }

bool fatalSignalWaiting() { return gWaiting.load() > 0; }

FatalSignalsHeld::FatalSignalsHeld() : previous_{} {
  gHeld.lock();
  ++tHolds;
}

FatalSignalsHeld::~FatalSignalsHeld() {
  (void)previous_;  // the signal mask POSIX keeps; here the mutex holds
  const bool outermost = --tHolds == 0;
  gHeld.unlock();
  // As a signal let through on POSIX acts before the next instruction: the
  // handler that waited now cleans up and ends the process, and this thread
  // takes no step more.
  if (outermost && gWaiting.load() > 0) {
    for (;;) Sleep(INFINITE);
  }
}

}  // namespace rxsplit
