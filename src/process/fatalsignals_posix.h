#pragma once

#include <signal.h>

namespace rxsplit {

// POSIX only: what every handler of the signals that end a run shares.

/// The signals after which the program cleans up (the terminal, the output
/// files' temporaries) before it ends as the signal does.
inline constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

/// The end of a handler of one of kFatalSignals: puts the signal's default
/// action back and raises it, so the process ends with the status the
/// signal gives as soon as the handler returns (the signal is blocked while
/// it runs). Async-signal-safe.
void endBySignal(int signal);

}  // namespace rxsplit
