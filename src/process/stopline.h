#pragma once

#include <cstddef>
#include <cstdint>

namespace rxsplit {

/// What the operator is told when a signal (Ctrl-C, a kill) ends the run
/// after the answer and before its files stand: nothing was changed, or,
/// when it came while files were being given back their old content, that
/// the next run finishes that.
inline constexpr const char* kStoppedAsItWas = "the run was stopped; every file is as it was";
inline constexpr const char* kStoppedToFinish =
    "the run was stopped while files were being given back; the next run will finish it";

inline constexpr std::size_t kStopLineSize = 128;

/// Writes into `out` the line "yyyy/mm/dd hh:mm:ss TEXT\n" for the local
/// time `localSeconds` (seconds since 1970-01-01 00:00:00 of the local
/// calendar), TEXT being kStoppedToFinish when `toFinish`, else
/// kStoppedAsItWas; returns its length. Calls nothing and allocates
/// nothing, so a signal handler may use it. Years outside 0 to 9999 give
/// "0000/00/00 00:00:00", as localTimestamp does when it cannot tell.
std::size_t formatStopLine(std::int64_t localSeconds, bool toFinish, char (&out)[kStopLineSize]);

}  // namespace rxsplit
