#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace rxsplit {

/// Reads a report's period cell, unchanged, as a calendar date (year 0 to
/// 9999). Returns nullopt for every text that is not one of the accepted
/// forms, and for a field out of range (30 February, hour 24); spaces after a
/// complete form are ignored, spaces before it are not. A time of day, zone or
/// offset in the text never moves the date, except that epoch counts (10, 13,
/// 16 or 19 digits) give the date of that instant in the local time zone, as
/// localCalendar (localcalendar.h) gives it.
std::optional<std::chrono::year_month_day> parsePeriodDate(std::string_view text);

/// 1 for 1 January up to 366 for 31 December of a leap year.
int dayOfYear(std::chrono::year_month_day date);

}  // namespace rxsplit
