#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <iterator>

namespace rxsplit {

// POSIX only: what every handler of the signals that end a run shares.

/// The first real-time signal a program may handle: glibc keeps the two
/// below it for its threads (SIGRTMIN is not a constant).
inline constexpr int kFirstRealTimeSignal = 34;
inline constexpr int kSignalCount = 65;  // _NSIG on Linux

/// The signals after which the program cleans up (the terminal, the output
/// files' temporaries) before it ends as the signal does: every
/// asynchronous signal whose default action ends the process.
inline constexpr auto kFatalSignals = [] {
  constexpr int kNamed[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
  std::array<int, std::size(kNamed) + (kSignalCount - kFirstRealTimeSignal)> all{};
  std::size_t at = 0;
  for (int signal : kNamed) all[at++] = signal;
  for (int signal = kFirstRealTimeSignal; signal < kSignalCount; ++signal) all[at++] = signal;
  return all;
}();

/// What the one handler of kFatalSignals does before the process ends as
/// the signal does, in this order: the terminal put back as it was, the
/// temporaries of the output files removed, the operator told that the run
/// was stopped.
enum class FatalSignalStep { kRestoreTerminal, kRemoveTemporaries, kTellStop };
inline constexpr std::size_t kFatalSignalSteps = 3;

/// Sets `step` to `action`, or clears it with nullptr; `action` is given the
/// signal and must be async-signal-safe. While any step is set, one handler
/// takes every signal of kFatalSignals that was not ignored when the first
/// step was set (one that was ignored stays ignored), runs the steps set
/// and ends the process by the signal (endBySignal); when the last step is
/// cleared the actions found are put back. The one place that installs a
/// handler for these signals. Main thread; the signals are held meanwhile.
void setFatalSignalStep(FatalSignalStep step, void (*action)(int signal) noexcept);

/// The end of a handler of one of kFatalSignals: puts the signal's default
/// action back and raises it, so the process ends with the status the
/// signal gives as soon as the handler returns (the signal is blocked while
/// it runs). Async-signal-safe.
void endBySignal(int signal);

}  // namespace rxsplit
