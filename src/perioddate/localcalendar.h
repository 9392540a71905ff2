#pragma once

#include <ctime>

namespace rxsplit {

/// Fills `local` with the local calendar date and time of `seconds` since
/// 1970-01-01 00:00:00 UTC, in the time zone the C library uses (TZ when it
/// is set, once tzset has read it; else the system's zone). Returns false,
/// `local` undefined, when the system cannot tell.
bool localCalendar(std::time_t seconds, std::tm* local);

}  // namespace rxsplit
