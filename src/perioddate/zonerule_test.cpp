/*
 * Checks localSeconds in three ways: against clock texts written out by hand on both sides of each
 * change, against the same rule given as dates, and, outside Windows, against the C library over
 * whole ranges of years. The rules at the top are shared by all the tests and stay constant; a
 * test that needs a variant changes its own copy. clockText turns results into text, so that a
 * failure shows a date and time rather than a count of seconds.
 */
#include "perioddate/zonerule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <ctime>

#include "testing/timezone.h"
#endif

namespace rxsplit {
namespace {

// Rules as Windows gives them for a year (GetTimeZoneInformationForYear).
constexpr ZoneChange kLastInstant{0, 0, 0, 0, 23, 59, 59, 999};  // time of day only

// The arguments follow the order of ZoneChange after its year, which stays 0 for a change that
// recurs: change(10, 0, 5, 2) is the last Sunday of October at 02:00.
ZoneChange change(int month, int dayOfWeek, int day, int hour, int minute = 0) {
  return ZoneChange{0, month, dayOfWeek, day, hour, minute, 0, 0};
}

// The weekday and its number have to pick the day before the new clock starts. For Tehran in 2020,
// the third Friday of March and the third Sunday of September are both the 20th, so the new clock
// starts on the 21st as the old one would reach midnight.
ZoneChange lastInstantOf(int month, int dayOfWeek, int day) {
  ZoneChange c = kLastInstant;
  c.month = month, c.dayOfWeek = dayOfWeek, c.day = day;
  return c;
}

// Eastern Standard Time: up to 2006 (1987's rule), and from 2007.
const ZoneRule kNewYork2006{300, 0, -60, change(10, 0, 5, 2), change(4, 0, 1, 2)};
// The change to standard time stands before the one to daylight time, as in ZoneRule; swapping
// them would still compile and turn the seasons round.
const ZoneRule kNewYork2007{300, 0, -60, change(11, 0, 1, 2), change(3, 0, 2, 2)};
// Iran Standard Time, 2020: daylight time from 21 March to 21 September, each
// change stated as the last instant of the day before.
const ZoneRule kTehran2020{-210, 0, -60, lastInstantOf(9, 0, 3), lastInstantOf(3, 5, 3)};
// AUS Eastern Standard Time: daylight time across the new year.
const ZoneRule kSydney{-600, 0, -60, change(4, 0, 1, 3), change(10, 0, 1, 2)};
// India Standard Time: no daylight time; a standard bias is then not used.
const ZoneRule kKolkata{-330, -60, 0, {}, {}};

// Expects seconds already moved to the local clock and applies no zone of its own.
std::string clockText(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds clock{std::chrono::seconds{seconds}};
  // Rounding down keeps the time of day positive before 1970: -18000 gives day -1 and 68400
  // seconds into it, 1969-12-31 19:00:00.
  const sys_days day = floor<days>(clock);
  const hh_mm_ss<std::chrono::seconds> time{clock - day};
  const year_month_day date{day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// A change is pinned by two neighbouring seconds, the last on the old clock and the first on the
// new. New York's 1143961200 is 07:00 UTC, which is 02:00 plus the 5 hours of standard time, and
// so already reads 03:00. Kolkata's row would be an hour out if its standard bias were used.
TEST(ZoneRule, GivesTheLocalClockEitherSideOfEachChange) {
  struct Case {
    const char* zone;
    const ZoneRule& rule;
    std::int64_t utc;
    const char* local;
  };
  // The first row tells the two New York rules apart: on 12 March 2006 the later rule would
  // already have daylight time. In the last Sydney row the local year is 2021 while UTC is still
  // in 2020, the year whose changes count.
  const Case cases[] = {
      {"New York 2006, before daylight time", kNewYork2006, 1142224200, "2006-03-12 23:30:00"},
      {"New York 2006, daylight time begins", kNewYork2006, 1143961199, "2006-04-02 01:59:59"},
      {"New York 2006, daylight time begins", kNewYork2006, 1143961200, "2006-04-02 03:00:00"},
      {"New York 2006, daylight time ends", kNewYork2006, 1162101599, "2006-10-29 01:59:59"},
      {"New York 2006, daylight time ends", kNewYork2006, 1162101600, "2006-10-29 01:00:00"},
      {"New York 2020, daylight time", kNewYork2007, 1586390400, "2020-04-08 20:00:00"},
      {"New York 2020, daylight time begins", kNewYork2007, 1583650799, "2020-03-08 01:59:59"},
      {"New York 2020, daylight time begins", kNewYork2007, 1583650800, "2020-03-08 03:00:00"},
      {"New York 2020, daylight time ends", kNewYork2007, 1604210399, "2020-11-01 01:59:59"},
      {"New York 2020, daylight time ends", kNewYork2007, 1604210400, "2020-11-01 01:00:00"},
      {"Tehran 2020, daylight time begins", kTehran2020, 1584736199, "2020-03-20 23:59:59"},
      {"Tehran 2020, daylight time begins", kTehran2020, 1584736200, "2020-03-21 01:00:00"},
      {"Tehran 2020, daylight time", kTehran2020, 1584820800, "2020-03-22 00:30:00"},
      {"Tehran 2020, daylight time ends", kTehran2020, 1600630199, "2020-09-20 23:59:59"},
      {"Tehran 2020, daylight time ends", kTehran2020, 1600630200, "2020-09-20 23:00:00"},
      {"Sydney, daylight time at the new year", kSydney, 1577836800, "2020-01-01 11:00:00"},
      {"Sydney, daylight time ends", kSydney, 1586015999, "2020-04-05 02:59:59"},
      {"Sydney, daylight time ends", kSydney, 1586016000, "2020-04-05 02:00:00"},
      {"Sydney, daylight time begins", kSydney, 1601740799, "2020-10-04 01:59:59"},
      {"Sydney, daylight time begins", kSydney, 1601740800, "2020-10-04 03:00:00"},
      {"Sydney, into the next year", kSydney, 1609419600, "2021-01-01 00:00:00"},
      {"Kolkata, no daylight time", kKolkata, 1586370600, "2020-04-09 00:00:00"},
      {"the epoch", kNewYork2006, 0, "1969-12-31 19:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + ", " + std::to_string(c.utc));
    EXPECT_EQ(c.local, clockText(localSeconds(c.utc, c.rule)));
  }
}

TEST(ZoneRule, TakesTheLastWeekdayOfAMonthThatHasOnlyFourAndADateOfOneYear) {
  // 2021: the fifth Sunday of October does not exist; the last is the 31st.
  ZoneRule lastSunday = kNewYork2006;
  // 31 October 2021 is itself a Sunday, so the search back from the end of the month moves by 0
  // days. Daylight time ends at 02:00 plus 4 hours, 06:00 UTC.
  EXPECT_EQ("2021-10-31 01:59:59", clockText(localSeconds(1635659999, lastSunday)));
  EXPECT_EQ("2021-10-31 01:00:00", clockText(localSeconds(1635660000, lastSunday)));
  // The changes of 2020 given as dates of that year.
  ZoneRule dated = kNewYork2007;
  // With a year set, 8 is the day of the month; with year 0 any day from 5 up would mean the last
  // such weekday.
  dated.daylightDate = ZoneChange{2020, 3, 0, 8, 2, 0, 0, 0};
  dated.standardDate = ZoneChange{2020, 11, 0, 1, 2, 0, 0, 0};
  for (std::int64_t utc : {1583650799, 1583650800, 1586390400, 1604210399, 1604210400}) {
    SCOPED_TRACE(utc);
    EXPECT_EQ(clockText(localSeconds(utc, kNewYork2007)), clockText(localSeconds(utc, dated)));
  }
}

#ifndef _WIN32
/// Walks every hour, and the second before it, of `fromYear` to `toYear`
/// (UTC), and compares the clock under `rule` with the C library's in `zone`.
void expectSameClockAsTheCLibrary(const char* zone, const ZoneRule& rule, int fromYear,
                                  int toYear) {
  using namespace std::chrono;
  // Stays in scope to the end of the function, because localtime_r below has to read the clock of
  // `zone`.
  TimeZone tz(zone);
  const std::int64_t from =
      sys_seconds{sys_days{year{fromYear} / 1 / 1}}.time_since_epoch().count();
  const std::int64_t to =
      sys_seconds{sys_days{year{toYear + 1} / 1 / 1}}.time_since_epoch().count();
  int mismatches = 0;
  // Stops early once five mismatches are counted, so that a wrong rule does not report every hour
  // of many years. The count is tested once an hour, so a sixth can still be reported.
  for (std::int64_t hour = from; hour < to && mismatches < 5; hour += 3600) {
    // The pair catches a change on a UTC hour to the second. Tehran's changes fall on the half
    // hour and are only bracketed here; the table above has their exact seconds. The first second
    // checked belongs to the year before `fromYear`.
    for (std::int64_t utc : {hour - 1, hour}) {
      const std::time_t t = static_cast<std::time_t>(utc);
      std::tm local{};
      // A failed ASSERT returns from this function only, which is why it returns void; the calling
      // test goes on with its next zone.
      ASSERT_NE(nullptr, localtime_r(&t, &local));
      // tm_gmtoff is in seconds east of UTC, so adding it gives the same kind of count as
      // localSeconds.
      const std::int64_t expected = utc + local.tm_gmtoff;
      if (localSeconds(utc, rule) != expected) {
        ++mismatches;
        ADD_FAILURE() << zone << " at " << utc << ": " << clockText(localSeconds(utc, rule))
                      << " instead of " << clockText(expected);
      }
    }
  }
}

// A rule is only checked over years it fits. New York is split at 2007, where its rule changes,
// and Tehran has one year because its weekdays move: the third Friday of March is the 20th in 2020
// but the 19th in 2021.
TEST(ZoneRule, AgreesWithTheTimeZoneDatabaseHourByHour) {
  expectSameClockAsTheCLibrary("America/New_York", kNewYork2006, 1987, 2006);
  expectSameClockAsTheCLibrary("America/New_York", kNewYork2007, 2007, 2040);
  expectSameClockAsTheCLibrary("Asia/Tehran", kTehran2020, 2020, 2020);
  expectSameClockAsTheCLibrary("Australia/Sydney", kSydney, 2008, 2040);
  expectSameClockAsTheCLibrary("Asia/Kolkata", kKolkata, 1970, 2040);
}
#endif

}  // namespace
}  // namespace rxsplit
