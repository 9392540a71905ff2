#pragma once

#include <cstddef>
#include <string>

namespace rxsplit {

// The one list of files a signal handler removes: every temporary not in
// place yet, and every old file kept once the set is committed. In the
// manner of git's tempfile.c: entries are added and dropped by the main
// thread only, with the fatal signals held; the handler walks the list and
// calls removeNameNow on each live entry, never waiting for anything.

/// Puts `path` on the list; its slot, for dropFromCleanupList. Main thread
/// only, with FatalSignalsHeld alive.
std::size_t addToCleanupList(const std::string& path);

/// Takes the entry at `*slot` off the list and sets `*slot` to SIZE_MAX;
/// nothing when it is SIZE_MAX already. Main thread only, with
/// FatalSignalsHeld alive.
void dropFromCleanupList(std::size_t* slot);

/// Removes every file on the list. Async-signal-safe: for a handler of a
/// signal that ends the process (CleanupOnFatalSignals).
void removeUnfinishedOutput() noexcept;

}  // namespace rxsplit
