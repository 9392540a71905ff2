#pragma once

#include <cstdint>

namespace rxsplit {

/// A change between standard and daylight time as Windows states it in a
/// SYSTEMTIME: with `year` 0, the `day`th `dayOfWeek` (0 Sunday) of `month`,
/// `day` 5 meaning the last one; with a `year`, that one date. The time of
/// day is the local clock's just before the change. `month` 0: no change.
struct ZoneChange {
  int year = 0;
  int month = 0;
  int dayOfWeek = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

/// A time zone's rule for one year, as Windows gives it for a year
/// (TIME_ZONE_INFORMATION): biases in minutes west of UTC, so that UTC is
/// local time + bias. Without both changes the zone keeps `bias` all year
/// and `standardBias` is not used, as on Windows.
struct ZoneRule {
  int bias = 0;
  int standardBias = 0;
  int daylightBias = 0;
  ZoneChange standardDate;
  ZoneChange daylightDate;
};

/// The local clock, in seconds since 1970-01-01 00:00:00 as if it were UTC,
/// at `utcSeconds` since the epoch, under `rule`, which is taken to be the
/// rule for the year in which `utcSeconds` falls in UTC (the year Windows
/// asks its rule for). Daylight time runs from its change, inclusive, to the
/// standard change; where the standard change comes first in the year (the
/// southern hemisphere) it runs across the new year.
std::int64_t localSeconds(std::int64_t utcSeconds, const ZoneRule& rule);

}  // namespace rxsplit
