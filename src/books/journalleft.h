#pragma once

namespace rxsplit {

/// Whether the working folder holds a swap journal (kSwapJournalName): an
/// earlier run's, or this run's own while its files are being put in place
/// or given back, until that is whole. Async-signal-safe, for the line a
/// signal that stops the run writes (TellStopOnFatalSignals).
bool swapJournalLeft() noexcept;

}  // namespace rxsplit
