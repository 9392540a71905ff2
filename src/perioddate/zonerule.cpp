/*
 * Turns a UTC second into a local one by finding which side of the zone's two yearly changes it
 * falls on. The changes are worked out for the UTC year of that second, first on the local clock,
 * then moved to UTC with the offset in force just before each. The matching offset is then added;
 * a rule without both changes skips all this and uses the bias alone.
 */
#include "perioddate/zonerule.h"

#include <chrono>

namespace rxsplit {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kMsPerDay = 86'400'000;

// Rounds down where `/` rounds towards zero, so that the second before the epoch, -1, falls on day
// -1 (in 1969) and not on day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

/// The local clock, in milliseconds since the epoch, when `change` comes in `year`.
std::int64_t changeAt(const ZoneChange& change, int year) {
  using namespace std::chrono;
  sys_days date;
  if (change.year != 0) {
    date = sys_days{std::chrono::year{change.year} / change.month / change.day};
  } else {
    const std::chrono::year_month month = std::chrono::year{year} / change.month;
    const weekday wanted{static_cast<unsigned>(change.dayOfWeek)};
    if (change.day >= 5) {
      const sys_days last{month / std::chrono::last};
      // The difference of two weekdays is 0 to 6 days, never negative: October 2006 ends on a
      // Tuesday, 2 days past Sunday, which gives the 29th.
      date = last - (weekday{last} - wanted);
    } else {
      const sys_days first{month / 1};
      date = first + (wanted - weekday{first}) + weeks{change.day - 1};
    }
  }
  return static_cast<std::int64_t>(date.time_since_epoch().count()) * kMsPerDay +
         ((change.hour * 60 + change.minute) * 60 + change.second) * std::int64_t{1000} +
         change.milliseconds;
}

}  // namespace

std::int64_t localSeconds(std::int64_t utcSeconds, const ZoneRule& rule) {
  if (rule.daylightDate.month == 0 || rule.standardDate.month == 0)
    return utcSeconds - std::int64_t{rule.bias} * 60;

  const std::int64_t standardOffset = -(rule.bias + rule.standardBias) * std::int64_t{60};
  const std::int64_t daylightOffset = -(rule.bias + rule.daylightBias) * std::int64_t{60};
  const sys_days day{days{floorDiv(utcSeconds, 86'400)}};
  const int year = static_cast<int>(std::chrono::year_month_day{day}.year());
  // Each change is stated on the clock it ends.
  const std::int64_t daylightFrom = changeAt(rule.daylightDate, year) - standardOffset * 1000;
  const std::int64_t daylightUntil = changeAt(rule.standardDate, year) - daylightOffset * 1000;
  // Compared in milliseconds, so that a change at 23:59:59.999 leaves 23:59:59 before it and puts
  // the next second after it.
  const std::int64_t at = utcSeconds * 1000;
  const bool daylight = daylightFrom < daylightUntil ? at >= daylightFrom && at < daylightUntil
                                                     : at >= daylightFrom || at < daylightUntil;
  return utcSeconds + (daylight ? daylightOffset : standardOffset);
}

}  // namespace rxsplit
