#pragma once

#include <cstdint>

namespace rxsplit {

/// Ignores SIGPIPE for the rest of the process: a closed standard output
/// (`rxsplit | head`) makes a write fail with EPIPE instead of ending the run
/// in the middle of the output files.
void ignoreBrokenPipe();

/// Ignores SIGXFSZ for the rest of the process: a write beyond the file-size
/// limit (RLIMIT_FSIZE) fails with EFBIG, "File too large", which the run
/// reports and cleans up after, instead of ending the process on the spot.
/// Nothing on Windows, which has no such limit.
void ignoreFileSizeLimitSignal();

/// While it lives, every asynchronous signal whose default action ends the
/// process (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
/// SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the real-time
/// signals, where the system has them) first calls `cleanup`
/// and then ends the process as the signal does by default. `cleanup` runs in
/// the signal handler, so it must be async-signal-safe. A signal that was
/// ignored when the object was made stays ignored. The destructor puts the
/// actions it found back. One at a time.
/// On Windows: Ctrl-C, Ctrl-Break, a closed window, logoff and shutdown call
/// `cleanup` (on a thread of their own) and then end the process with the
/// status a Ctrl-C gives, 0xC000013A.
class CleanupOnFatalSignals {
 public:
  explicit CleanupOnFatalSignals(void (*cleanup)() noexcept);
  ~CleanupOnFatalSignals();
  CleanupOnFatalSignals(const CleanupOnFatalSignals&) = delete;
  CleanupOnFatalSignals& operator=(const CleanupOnFatalSignals&) = delete;
};

/// While it lives and until end(), a signal that ends the process (one that
/// CleanupOnFatalSignals names; on Windows a console control event) has
/// the operator told, after the clean-up and before the process ends, on
/// standard error: the local date and time and kStoppedToFinish when
/// `toFinish` says files were left being given back their old content,
/// else kStoppedAsItWas (process/stopline.h). `toFinish` runs in the
/// signal handler, so it must be async-signal-safe. For the time from the
/// operator's answer until the run's files stand: a stop then leaves every
/// file as it was, which the operator cannot see. On a terminal a Ctrl-C's
/// echoed "^C" is written over. One at a time.
class TellStopOnFatalSignals {
 public:
  explicit TellStopOnFatalSignals(bool (*toFinish)() noexcept);
  ~TellStopOnFatalSignals();
  TellStopOnFatalSignals(const TellStopOnFatalSignals&) = delete;
  TellStopOnFatalSignals& operator=(const TellStopOnFatalSignals&) = delete;

  /// Nothing is told from now on: the files stand. Main thread, with the
  /// signals held (FatalSignalsHeld) when the files were just put in place.
  void end();
};

/// Whether a signal held by FatalSignalsHeld is waiting that will end the
/// process once let through (one CleanupOnFatalSignals handles, not one
/// that is ignored, nor SIGTSTP); on Windows, a console control event
/// waiting for the hold to end. The swap of the output set asks between its
/// steps, so that it can give every file back first.
bool fatalSignalWaiting();

/// While it lives, the signals CleanupOnFatalSignals names and SIGTSTP are held
/// off: one that comes meanwhile takes effect when the object dies, so a
/// short step is never cut in the middle. Objects may nest.
/// On Windows the console's control events wait the same way before the
/// clean-up of CleanupOnFatalSignals, and the thread whose outermost hold
/// lets one through goes no further.
class FatalSignalsHeld {
 public:
  FatalSignalsHeld();
  ~FatalSignalsHeld();
  FatalSignalsHeld(const FatalSignalsHeld&) = delete;
  FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

 private:
  std::uint64_t previous_[16];  // the signal mask it found (sigset_t)
};

}  // namespace rxsplit
