#include "process/stopline.h"

namespace rxsplit {

namespace {

/// The civil date of `days` since 1970-01-01 (Howard Hinnant's
/// civil_from_days).
void civilFromDays(std::int64_t days, std::int64_t* year, int* month, int* day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  *month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

std::size_t formatStopLine(std::int64_t localSeconds, bool toFinish, char (&out)[kStopLineSize]) {
  std::int64_t days = localSeconds / 86400;
  std::int64_t seconds = localSeconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(days, &year, &month, &day);
  std::size_t at = 0;
  auto digits = [&](std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    at += static_cast<std::size_t>(width);
  };
  auto put = [&](char c) { out[at++] = c; };
  if (year < 0 || year > 9999) {
    year = month = day = 0;
    seconds = 0;
  }
  digits(year, 4);
  put('/');
  digits(month, 2);
  put('/');
  digits(day, 2);
  put(' ');
  digits(seconds / 3600, 2);
  put(':');
  digits(seconds / 60 % 60, 2);
  put(':');
  digits(seconds % 60, 2);
  put(' ');
  for (const char* text = toFinish ? kStoppedToFinish : kStoppedAsItWas;
       *text != '\0' && at + 1 < kStopLineSize; ++text) {
    put(*text);
  }
  put('\n');
  return at;
}

}  // namespace rxsplit
