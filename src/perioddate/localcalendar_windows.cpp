#include <windows.h>

#include <chrono>
#include <cstdint>

#include "perioddate/localcalendar.h"
#include "perioddate/zonerule.h"

namespace rxsplit {

namespace {

ZoneChange changeOf(const SYSTEMTIME& t) {
  return ZoneChange{t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
                    t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
}

ZoneRule ruleOf(const TIME_ZONE_INFORMATION& info) {
  return ZoneRule{static_cast<int>(info.Bias), static_cast<int>(info.StandardBias),
                  static_cast<int>(info.DaylightBias), changeOf(info.StandardDate),
                  changeOf(info.DaylightDate)};
}

/// The system's zone, read once: the same count gives the same date for the
/// whole run.
struct SystemZone {
  bool known = false;
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  DWORD firstYear = 0, lastYear = 0;  // of the dated rules; 0 when there are none
};

const SystemZone& systemZone() {
  static SystemZone zone = [] {
    SystemZone z;
    z.known = GetDynamicTimeZoneInformation(&z.dynamic) != TIME_ZONE_ID_INVALID;
    if (z.known && GetDynamicTimeZoneInformationEffectiveYears(&z.dynamic, &z.firstYear,
                                                               &z.lastYear) != ERROR_SUCCESS) {
      z.firstYear = z.lastYear = 0;
    }
    return z;
  }();
  return zone;
}

bool ruleForYear(const SystemZone& zone, int year, ZoneRule* rule) {
  // A report's counts mostly fall in one year; asking Windows reads the registry.
  thread_local int cachedYear = -1;
  thread_local ZoneRule cachedRule;
  if (cachedYear == year) {
    *rule = cachedRule;
    return true;
  }
  DYNAMIC_TIME_ZONE_INFORMATION dynamic = zone.dynamic;
  TIME_ZONE_INFORMATION info{};
  if (zone.dynamic.DynamicDaylightTimeDisabled) {
    // Daylight time turned off by the user: the standard bias all year.
    info.Bias = zone.dynamic.Bias;
  } else {
    // Windows takes the first or last dated rule for a year outside them;
    // Wine takes today's: both are asked for the year Windows would use.
    DWORD asked = static_cast<DWORD>(year);
    if (zone.firstYear != 0 && asked < zone.firstYear) asked = zone.firstYear;
    if (zone.lastYear != 0 && asked > zone.lastYear) asked = zone.lastYear;
    if (asked > 30827) asked = 30827;
    if (!GetTimeZoneInformationForYear(static_cast<USHORT>(asked), &dynamic, &info)) return false;
  }
  cachedYear = year;
  cachedRule = *rule = ruleOf(info);
  return true;
}

}  // namespace

bool localCalendar(std::time_t seconds, std::tm* local) {
  using namespace std::chrono;
  const SystemZone& zone = systemZone();
  if (!zone.known) return false;
  const sys_seconds utc{std::chrono::seconds{seconds}};
  const int utcYear = static_cast<int>(year_month_day{floor<days>(utc)}.year());
  ZoneRule rule;
  if (!ruleForYear(zone, utcYear, &rule)) return false;

  const sys_seconds clock{std::chrono::seconds{localSeconds(seconds, rule)}};
  const sys_days day = floor<days>(clock);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> time{clock - day};
  *local = std::tm{};
  local->tm_year = static_cast<int>(date.year()) - 1900;
  local->tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local->tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local->tm_hour = static_cast<int>(time.hours().count());
  local->tm_min = static_cast<int>(time.minutes().count());
  local->tm_sec = static_cast<int>(time.seconds().count());
  return true;
}

}  // namespace rxsplit
