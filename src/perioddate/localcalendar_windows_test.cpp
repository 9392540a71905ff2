// The local calendar against Windows' own conversion, in the system's zone
// (under Wine, the zone TZ names when Wine starts: CTest sets New York).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "perioddate/localcalendar.h"
#include "perioddate/perioddate.h"
#include "testing/texts.h"

namespace rxsplit {
namespace {

std::string text(int year, int month, int day, int hour, int minute, int second) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return buffer;
}

/// Windows' own conversion of `seconds` with the system zone's rule for its
/// year, or for `ruleYear` (what SystemTimeToTzSpecificLocalTimeEx does,
/// which Wine lacks).
SYSTEMTIME windowsLocalTime(const DYNAMIC_TIME_ZONE_INFORMATION& dynamic, std::int64_t seconds,
                            WORD ruleYear = 0);

SYSTEMTIME systemTimeOf(std::int64_t seconds) {
  // FILETIME: 100-nanosecond units since 1601-01-01.
  const std::uint64_t units =
      (static_cast<std::uint64_t>(seconds) + 11'644'473'600ull) * 10'000'000ull;
  FILETIME file{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  SYSTEMTIME system{};
  FileTimeToSystemTime(&file, &system);
  return system;
}

SYSTEMTIME windowsLocalTime(const DYNAMIC_TIME_ZONE_INFORMATION& dynamic, std::int64_t seconds,
                            WORD ruleYear) {
  static WORD year = 0;  // the rule read last, kept: reading it is slow under Wine
  static TIME_ZONE_INFORMATION rule{};
  const SYSTEMTIME utc = systemTimeOf(seconds);
  if (ruleYear == 0) ruleYear = utc.wYear;
  if (ruleYear != year) {
    auto* zone = const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&dynamic);
    EXPECT_TRUE(GetTimeZoneInformationForYear(ruleYear, zone, &rule));
    year = ruleYear;
  }
  SYSTEMTIME local{};
  EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(&rule, &utc, &local));
  return local;
}

TEST(LocalCalendarWindows, GivesTheClockOfWindowsRuleForEachYear) {
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  ASSERT_NE(TIME_ZONE_ID_INVALID, GetDynamicTimeZoneInformation(&dynamic));
  DWORD first = 0, last = 0;
  if (GetDynamicTimeZoneInformationEffectiveYears(&dynamic, &first, &last) != ERROR_SUCCESS ||
      first == 0) {
    first = last = 2020;
  }
  // Within the dated years each has its own rule; before them the first
  // applies, after them the last (Wine's own conversion would take today's).
  struct Span {
    int from, to;
    WORD ruleYear;
  };
  const Span spans[] = {
      {static_cast<int>(first), static_cast<int>(last), 0},
      {1980, 1981, static_cast<WORD>(first)},
      {2038, 2039, static_cast<WORD>(last)},
  };
  for (const Span& span : spans) {
    SCOPED_TRACE(std::to_string(span.from) + " to " + std::to_string(span.to) + ", the rule of " +
                 std::to_string(span.ruleYear));
    using namespace std::chrono;
    const std::int64_t begin =
        sys_seconds{sys_days{year{span.from} / 1 / 1}}.time_since_epoch().count();
    const std::int64_t end =
        sys_seconds{sys_days{year{span.to + 1} / 1 / 1}}.time_since_epoch().count();
    int mismatches = 0;
    for (std::int64_t hour = begin; hour < end && mismatches < 5; hour += 3600) {
      for (std::int64_t seconds : {hour - 1, hour}) {
        const SYSTEMTIME local = windowsLocalTime(dynamic, seconds, span.ruleYear);
        std::tm ours{};
        ASSERT_TRUE(localCalendar(static_cast<std::time_t>(seconds), &ours));
        const std::string expected =
            text(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
        const std::string got = text(ours.tm_year + 1900, ours.tm_mon + 1, ours.tm_mday,
                                     ours.tm_hour, ours.tm_min, ours.tm_sec);
        if (got != expected) {
          ++mismatches;
          ADD_FAILURE() << "at " << seconds << ": " << got << " instead of " << expected;
        }
      }
    }
  }
}

TEST(LocalCalendarWindows, EpochCountsTakeTheDateOfTheSystemsZone) {
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  ASSERT_NE(TIME_ZONE_ID_INVALID, GetDynamicTimeZoneInformation(&dynamic));
  for (const char* count : {"1586390400", "1586390400123", "1586390400123456",
                            "1586390400123456789", "1142224200", "0000000000", "9999999999"}) {
    SCOPED_TRACE(count);
    const std::int64_t seconds = std::stoll(std::string(count).substr(0, 10));
    const SYSTEMTIME local = windowsLocalTime(dynamic, seconds);
    const auto date = parsePeriodDate(count);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(text(local.wYear, local.wMonth, local.wDay, 0, 0, 0).substr(0, 10),
              periodDateText(*date));
  }
}

}  // namespace
}  // namespace rxsplit
