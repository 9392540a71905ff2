#pragma once

#include <ctime>

namespace rxsplit {

/// Fills `local` with the local calendar date and time of `seconds` since
/// 1970-01-01 00:00:00 UTC, in the computer's local time zone with the rule
/// it had in that year: on POSIX systems the C library's zone (TZ when it is
/// set, once tzset has read it; else the system's); on Windows the system's
/// zone with Windows' rule for each year (the C runtime's TZ plays no part),
/// or no daylight time at all when the user turned its adjustment off.
/// Only the date and time fields are set. Returns false, `local` undefined,
/// when the system cannot tell.
bool localCalendar(std::time_t seconds, std::tm* local);

}  // namespace rxsplit
