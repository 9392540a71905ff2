/*
 * Pins down which texts parsePeriodDate takes as a date and which it refuses, one family of forms
 * per group of tests. The list tests hand literal texts to expectAccepted or expectRejected, which
 * parse each one and, on acceptance, compare its ten-character text with the expected one. The
 * round-trip tests at the end work the other way: they walk the calendar day by day, build each
 * text with the put helpers and demand the same day back. They also check dayOfYear and
 * periodDateText against counts and texts worked out separately. Tests whose result depends on the
 * local time zone set it through TimeZone and are left out on Windows.
 */
#include "perioddate/perioddate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>

#include "testing/texts.h"
#ifndef _WIN32
// On Windows the zone is the system's, not TZ (localcalendar_windows_test.cpp).
#include "testing/timezone.h"
#endif

namespace rxsplit {
namespace {

struct Accepted {
  const char* text;
  const char* date;  // yyyy-mm-dd
};

// A refused text ends this list, because ASSERT_TRUE returns from the helper before the empty
// optional is dereferenced. The calling test still goes on with its next statement. A wrong date
// is reported and the loop continues.
void expectAccepted(std::initializer_list<Accepted> cases) {
  for (const Accepted& c : cases) {
    // Adds the text to every failure raised in this turn of the loop, since the assertions alone
    // would not say which case failed.
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    std::optional<std::chrono::year_month_day> date = parsePeriodDate(c.text);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(c.date, periodDateText(*date));
  }
}

void expectRejected(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) {
    SCOPED_TRACE("text '" + std::string(text) + "'");
    std::optional<std::chrono::year_month_day> date = parsePeriodDate(text);
    // The streamed message is evaluated only when the expectation fails, that is when date holds a
    // value, so the dereference never meets an empty optional.
    EXPECT_FALSE(date.has_value()) << "read as " << periodDateText(*date);
  }
}

TEST(PeriodDateRules, RejectsEmptyTextAndAnyFirstCharacterButDigitOrLetter) {
  // An octal escape ends after three digits, so the A of Apr stays a letter of its own. After a
  // hex escape it would be taken as one more digit.
  expectRejected({"", " ", " 2020-04-09", "  April 9, 2020", "+2020-04-09", "-2020-04-09",
                  "\"2020-04-09\"", "'2020-04-09'", ".2020", "\t2020-04-09", "(2020-04-09)",
                  "\303\211Apr 9, 2020"});  // É, then a date
}

TEST(PeriodDateRules, AcceptsSpacesAfterACompleteFormOnly) {
  expectAccepted({
      {"2020-04-09 ", "2020-04-09"},
      {"2020-04-09   ", "2020-04-09"},
      {"20200409 ", "2020-04-09"},
      {"4/9/2020 10:30  ", "2020-04-09"},
      {"9 April 2020 ", "2020-04-09"},
      {"April 9 ", "0000-04-09"},
  });
  // Trailing spaces do not complete a form: "April 9th" and "Apr 9" are refused without a year, so
  // they are refused with a space too. Tab and newline do not count as spaces.
  expectRejected({"2020-04-09\t", "2020-04-09 x", "2020-04-09 10:30 x", "April 9th ", "Apr 9 ",
                  "2020-04-09\n"});
}

// The number of digits picks the reading: 4 is a year, 8 is yyyymmdd, 14 adds hhmmss. The fields
// are then range-checked, so 20200409106012 fails on minute 60 although its length is right.
TEST(PeriodDateDigitRuns, ReadsFourEightAndFourteenDigitsAsWritten) {
  expectAccepted({
      {"2020", "2020-01-01"},
      {"0000", "0000-01-01"},
      {"9999", "9999-01-01"},
      {"20200409", "2020-04-09"},
      {"20200229", "2020-02-29"},
      {"00000229", "0000-02-29"},
      {"20200409101112", "2020-04-09"},
      {"20200409235959", "2020-04-09"},
  });
  // The list mixes lengths that have no reading (such as 6, 12 or 20 digits) with right lengths
  // holding an impossible field. 19000229 fails because 1900, divisible by 100 but not by 400, is
  // no leap year.
  expectRejected({"2",
                  "20",
                  "202",
                  "20204",
                  "202004",
                  "2020040",
                  "202004091",
                  "20201309",
                  "20200009",
                  "20200400",
                  "20200230",
                  "20210229",
                  "19000229",
                  "20200409241112",
                  "20200409106012",
                  "20200409101160",
                  "202004091011",
                  "202004091011121",
                  "20200409101112123",
                  "202004091011121234",
                  "20200409101112123456"});
}

#ifndef _WIN32
// The length sets the unit: 10 digits are seconds, 13 milliseconds, 16 microseconds and 19
// nanoseconds. The last three stop where the count in nanoseconds would pass the signed 64-bit
// maximum, 9223372036854775807. Seconds have no such stop, as 9999999999 lands in 2286, past the
// 2262 limit.
TEST(PeriodDateDigitRuns, ReadsEpochCountsUpToTheNanosecondLimit) {
  TimeZone utc("UTC0");
  expectAccepted({
      {"1586390400", "2020-04-09"},
      {"1586390400000", "2020-04-09"},
      {"1586390400000000", "2020-04-09"},
      {"1586390400000000000", "2020-04-09"},
      {"0000000000", "1970-01-01"},
      {"9999999999", "2286-11-20"},
      {"9223372036854", "2262-04-11"},
      {"9223372036854775", "2262-04-11"},
      {"9223372036854775807", "2262-04-11"},
  });
}
#endif

// Each of the first three is one more than the largest accepted count of its unit: 9223372036855
// ms is 9223372036855000000 ns, above the maximum. No date is produced, so the result does not
// hang on the zone and the test runs on Windows too.
TEST(PeriodDateDigitRuns, RejectsEpochCountsPastTheNanosecondLimit) {
  expectRejected(
      {"9223372036855", "9223372036854776", "9223372036854775808", "9999999999999999999"});
}

#ifndef _WIN32
// In a POSIX zone string a positive number lies west of Greenwich. Midnight UTC is therefore 19:00
// on 8 April in EST5 and 09:00 on 9 April in JST-9, and the hour before is still 9 April there.
TEST(PeriodDateDigitRuns, EpochCountsTakeTheLocalDate) {
  // 1586390400 is 2020-04-09 00:00:00 UTC, 1586386800 one hour before.
  struct ZoneCase {
    const char* zone;
    // Expected date for 1586390400 and for its finer-grained variants.
    const char* midnight;
    // Expected date for 1586386800.
    const char* hourBefore;
  };
  for (const ZoneCase& z :
       {ZoneCase{"UTC0", "2020-04-09", "2020-04-08"}, ZoneCase{"EST5", "2020-04-08", "2020-04-08"},
        ZoneCase{"JST-9", "2020-04-09", "2020-04-09"}}) {
    SCOPED_TRACE(z.zone);
    // Built anew in each turn, so that each zone is in force while its own cases are parsed.
    TimeZone zone(z.zone);
    // The digits after the first ten are fractions of a second, so they must leave the date as it
    // is.
    expectAccepted({
        {"1586390400", z.midnight},
        {"1586390400123", z.midnight},
        {"1586390400123456", z.midnight},
        {"1586390400123456789", z.midnight},
        {"1586386800", z.hourBefore},
    });
  }
}

// A zone west of UTC exposes a conversion that should not happen: 00:30 Z is 19:30 on 8 April in
// EST5, yet the written 9 April must come back. Likewise 23:30 at -05:00 is already 10 April in
// UTC.
TEST(PeriodDateDigitRuns, OnlyEpochCountsDependOnTheZone) {
  TimeZone west("EST5");
  expectAccepted({
      {"20200409", "2020-04-09"},
      {"2020-04-09T00:30:00Z", "2020-04-09"},
      {"2020-04-09T23:30:00-05:00", "2020-04-09"},
      {"2020-04-09 23:30:00 +0200", "2020-04-09"},
  });
}
#endif

// A missing day becomes the first of the month. Month words depend on length and case: "JUNE" and
// "SEPT" pass while "June" and "Sept" are refused, and "january" passes in small letters.
TEST(PeriodDateYearFirstDash, AcceptsEveryShape) {
  expectAccepted({
      {"2020-04-09", "2020-04-09"},
      {"2020-4-9", "2020-04-09"},
      {"2020-4-09", "2020-04-09"},
      {"2020-04", "2020-04-01"},
      {"2020-4", "2020-04-01"},
      {"0000-02-29", "0000-02-29"},
      {"2000-02-29", "2000-02-29"},
      {"2020-02-29", "2020-02-29"},
      {"2020-12-31", "2020-12-31"},
      {"2020-04-09T10:30:15", "2020-04-09"},
      {"2020-04-09 10:30", "2020-04-09"},
      {"2020-04-09   10:30", "2020-04-09"},
      {"2020-Apr-09", "2020-04-09"},
      {"2020-APR-9", "2020-04-09"},
      {"2020-apr-09", "2020-04-09"},
      {"2020-JUNE-09", "2020-06-09"},
      {"2020-SEPT-09", "2020-09-09"},
      {"2020-january-09", "2020-01-09"},
  });
  // A month word needs a day and takes no time. After a numeric date the time follows either one
  // capital T directly or one or more spaces, but not both.
  expectRejected({"2020-",
                  "2020-04-",
                  "2020-04-09-",
                  "2020-004-09",
                  "2020-04-009",
                  "2020-13-01",
                  "2020-00-10",
                  "2020-04-00",
                  "2020-04-31",
                  "2020-02-30",
                  "2021-02-29",
                  "1900-02-29",
                  "2020-04-09T",
                  "2020-04-09x",
                  "2020-04-09t10:30",
                  "2020-04-09TT10:30",
                  "2020-04-09T 10:30",
                  "123-04-09",
                  "20201-04-09",
                  "2020-April-09",
                  "2020-June-09",
                  "2020-Sept-09",
                  "2020-Ap-09",
                  "2020-Xyz-09",
                  "2020-Apr",
                  "2020-Apr-",
                  "2020-Apr-09 10:30",
                  "2020-Apr-09T10:30"});
}

TEST(PeriodDateTimeOfDay, AcceptsEveryElementWithoutMovingTheDate) {
  // Offsets are checked for shape and then ignored: 23:30:00-05:00 stays on 9 April. Leading zeros
  // do not use up the nine digits of a fraction, so ten zeros followed by 123 pass.
  expectAccepted({
      {"2020-04-09 0:0", "2020-04-09"},
      {"2020-04-09 23:59:59", "2020-04-09"},
      {"2020-04-09 1:2:3", "2020-04-09"},
      {"2020-04-09 at 10:30", "2020-04-09"},
      {"2020-04-09 AT 10:30", "2020-04-09"},
      {"2020-04-09 10:30:15.5", "2020-04-09"},
      {"2020-04-09 10:30:15,123", "2020-04-09"},
      {"2020-04-09 10:30:15.999999999", "2020-04-09"},
      {"2020-04-09 10:30:15.0000000000123", "2020-04-09"},
      {"2020-04-09 10:30PM", "2020-04-09"},
      {"2020-04-09 10:30 pm", "2020-04-09"},
      {"2020-04-09 10:30:15.5 AM", "2020-04-09"},
      {"2020-04-09 10:30:15 PM EST", "2020-04-09"},
      {"2020-04-09 10:30am UTC-05", "2020-04-09"},
      {"2020-04-09T10:30:15Z", "2020-04-09"},
      {"2020-04-09T10:30:15.123Z", "2020-04-09"},
      {"2020-04-09T10:30:15+02:00", "2020-04-09"},
      {"2020-04-09T10:30:15+0200", "2020-04-09"},
      {"2020-04-09T10:30:15+02", "2020-04-09"},
      {"2020-04-09T23:30:00-05:00", "2020-04-09"},
      {"2020-04-09 23:30:00 +0200", "2020-04-09"},
      {"2020-04-09 10:30:15 -04:00", "2020-04-09"},
      {"2020-04-09 10:30:15 -0400 (EDT)", "2020-04-09"},
      {"2020-04-09 10:30:15-0400 (EDT)", "2020-04-09"},
      {"2020-04-09 10:30:15 -0700 MST", "2020-04-09"},
      {"2020-04-09 10:30:15.5 +0000 UTC m=+0.000000001", "2020-04-09"},
      {"2020-04-09 10:30:15 +0000 m=-12", "2020-04-09"},
      {"2020-04-09 10:30:15 UTC", "2020-04-09"},
      {"2020-04-09 10:30:15 GMT", "2020-04-09"},
      {"2020-04-09 10:30:15 CEST", "2020-04-09"},
      {"2020-04-09 10:30:15 ACWST", "2020-04-09"},
      {"2020-04-09 00:15 UTC-05", "2020-04-09"},
      {"2020-04-09 00:15 EST+0100", "2020-04-09"},
      {"2020-04-09 10:30:15 UTC-05 (Eastern)", "2020-04-09"},
      {"2020-04-09 10:30:15 GMT-0400", "2020-04-09"},
      {"2020-04-09 10:30:15 GMT+0100", "2020-04-09"},
      {"2020-04-09 10:30:15 GMT+0024", "2020-04-09"},
  });
  // Small differences decide here. A fraction needs seconds before it, and 1000000000 is one digit
  // too long. AM and PM need both letters in the same case, Z must touch the time, and "m=" needs
  // an offset before it and a sign after it. UTC takes two offset digits. After GMT the four
  // digits, read as one number, must exceed 23: +0024 passes, +0012 and -0023 do not.
  expectRejected({"2020-04-09 10",
                  "2020-04-09 10:",
                  "2020-04-09 :30",
                  "2020-04-09 100:30",
                  "2020-04-09 10:300",
                  "2020-04-09 24:00",
                  "2020-04-09 10:60",
                  "2020-04-09 10:30:60",
                  "2020-04-09 10:30.5",
                  "2020-04-09 10:30:15.",
                  "2020-04-09 10:30:15.1000000000",
                  "2020-04-09 10:30:15.1234567890",
                  "2020-04-09 at10:30",
                  "2020-04-09 at  10:30",
                  "2020-04-09 10:30 Pm",
                  "2020-04-09 10:30  PM",
                  "2020-04-09 10:30 PMx",
                  "2020-04-09 10:30:15 Z",
                  "2020-04-09 10:30:15+2",
                  "2020-04-09 10:30:15+020",
                  "2020-04-09 10:30:15 +02:0",
                  "2020-04-09 10:30:15 UTC-05:00",
                  "2020-04-09 10:30:15 UTC-5",
                  "2020-04-09 10:30:15 GMT+0000",
                  "2020-04-09 10:30:15 GMT+0012",
                  "2020-04-09 10:30:15 GMT-05",
                  "2020-04-09 10:30:15 GMT-0023",
                  "2020-04-09 10:30:15 Utc",
                  "2020-04-09 10:30:15 UT",
                  "2020-04-09 10:30:15 ESTX",
                  "2020-04-09 10:30:15 ABCDET",
                  "2020-04-09 10:30:15 -0400 (EDT",
                  "2020-04-09 10:30:15 m=+0.1",
                  "2020-04-09 10:30:15 +0000 m=0.1",
                  "2020-04-09 10:30:15 +0000 m=+",
                  "2020-04-09 10:30:15 UTC 2020"});
}

// A four-digit first field means year first, otherwise the month leads, so 05/12/2020 is 12 May.
// Two-digit years run from 1969 to 2068: 68 gives 2068 and 69 gives 1969. Without a year the
// result has year 0, a leap year in this calendar, which is why 2/29 passes.
TEST(PeriodDateSlash, ReadsYearFirstOrMonthFirst) {
  expectAccepted({
      {"2020/04/09", "2020-04-09"},
      {"2020/4/9", "2020-04-09"},
      {"2020/04", "2020-04-01"},
      {"2020/04/09 10:30:15", "2020-04-09"},
      {"04/09/2020", "2020-04-09"},
      {"4/9/2020", "2020-04-09"},
      {"4/9/20", "2020-04-09"},
      {"05/12/2020", "2020-05-12"},
      {"1/2/68", "2068-01-02"},
      {"1/2/69", "1969-01-02"},
      {"1/2/00", "2000-01-02"},
      {"1/2/99", "1999-01-02"},
      {"2/29/2020", "2020-02-29"},
      {"4/9", "0000-04-09"},
      {"2/29", "0000-02-29"},
      {"4/9/2020 10:30:15 -0500", "2020-04-09"},
      {"4/9/2020 10:30:15.123 AM", "2020-04-09"},
      {"4/9/20 10:30", "2020-04-09"},
  });
  // 25/12/2020 is refused rather than retried as day first. A month with a year passes only as
  // year first, and a date without a year or a day takes no time.
  expectRejected({"04/2020",   "4/2020",      "13/01/2020",     "25/12/2020",       "2/29/2021",
                  "0/9/2020",  "4/0/2020",    "4/31/2020",      "4/9/202",          "4/9/20201",
                  "4/9/2",     "123/04/2020", "4/9/2020T10:30", "2020/04/09T10:30", "4/9 10:30",
                  "4/",        "4/9/",        "2020/",          "2020/04/",         "2020/04 10:30",
                  "4/9/2020/", "4/9-2020",    "2020/Apr/09"});
}

// The dotted form is month first as well: 09.04.2020 is 4 September, and 31.03.2020 fails because
// there is no month 31.
TEST(PeriodDateDot, ReadsYearFirstOrMonthFirstWithoutTime) {
  expectAccepted({
      {"2020.04.09", "2020-04-09"},
      {"2020.4.9", "2020-04-09"},
      {"2020.04", "2020-04-01"},
      {"09.04.2020", "2020-09-04"},
      {"4.9.2020", "2020-04-09"},
      {"4.9.20", "2020-04-09"},
      {"4.9", "0000-04-09"},
  });
  expectRejected({"31.03.2020", "13.1.2020", "04.2020", "4.9.202", "4.9.2020 10:30",
                  "2020.04.09 10:30", "2020.04.09T10:30", "4.9 10:30", "2020.", "4.9.",
                  "4.9/2020"});
}

// The last field is the year, so 13-Apr-20 is 13 April 2020. As in the year-first form, "APRIL"
// passes and "April" does not, while "January" passes in mixed case.
TEST(PeriodDateDayMonthDash, ReadsTheMonthWord) {
  expectAccepted({
      {"09-Apr-2020", "2020-04-09"},
      {"09-APR-2020", "2020-04-09"},
      {"09-apr-2020", "2020-04-09"},
      {"9-Apr-20", "2020-04-09"},
      {"13-Apr-20", "2020-04-13"},
      {"1-Jan-69", "1969-01-01"},
      {"09-JUNE-2020", "2020-06-09"},
      {"09-APRIL-2020", "2020-04-09"},
      {"09-SEPT-2020", "2020-09-09"},
      {"09-January-2020", "2020-01-09"},
      {"09-JANUARY-2020", "2020-01-09"},
      {"09-Apr-2020 10:30:15", "2020-04-09"},
      {"09-Apr-20  10:30 UTC", "2020-04-09"},
  });
  // With dashes and the day first, the month must be a word; 09-04-2020 is refused. A time may
  // follow spaces, but not a comma or a T.
  expectRejected({"09-04-2020",    "9-4-2020",           "09-June-2020",      "09-Sept-2020",
                  "09-April-2020", "09-Janu-2020",       "09-Ap-2020",        "09-Xyz-2020",
                  "09-Apr-202",    "09-Apr-20201",       "09-Apr-2",          "09-Apr",
                  "09-Apr-",       "009-Apr-2020",       "9th-Apr-2020",      "31-Apr-2020",
                  "00-Apr-2020",   "09-Apr-2020, 10:30", "09-Apr-2020T10:30", "09-Apr 2020",
                  "09 Apr-2020"});
}

// Three-letter months allow a two-digit year and a time. Full names need a four-digit year and
// allow neither. May is both, and is treated as the three-letter kind: "9 May 2020 10:30" passes.
TEST(PeriodDateDayMonthName, LengthOfTheMonthWordDecides) {
  expectAccepted({
      {"9 Apr 2020", "2020-04-09"},
      {"09 apr 20", "2020-04-09"},
      {"9 April 2020", "2020-04-09"},
      {"09 APRIL 2020", "2020-04-09"},
      {"9 september 2020", "2020-09-09"},
      {"9 May 2020", "2020-05-09"},
      {"9 May 2020 10:30", "2020-05-09"},
      {"9 Apr 2020 10:30", "2020-04-09"},
      {"9 Apr 2020, 10:30", "2020-04-09"},
      {"9 Apr 20 10:30:15 +0200", "2020-04-09"},
  });
  expectRejected({"9 April 2020 10:30", "9 April 2020, 10:30", "9 April 20", "9 Sept 2020",
                  "9 SEPT 2020", "9 Aprl 2020", "9 Ap 2020", "9  Apr 2020", "9 Apr  2020",
                  "9th Apr 2020", "9 Apr", "9 Apr 202", "9 Apr-2020", "2020 Apr 9", "123 Apr 2020",
                  "9 Apr 2020,10:30", "31 Apr 2020"});
}

// A time after the marks needs seconds and two-digit minutes, and takes no zone. Its hour may have
// one digit, as in 9:05:07.
TEST(PeriodDateYearMonthDayMarks, NeedsTwoDigitMonthAndDay) {
  expectAccepted({
      {"2020年04月09日", "2020-04-09"},
      {"2020年04月09日 10:30:15", "2020-04-09"},
      {"2020年04月09日 9:05:07", "2020-04-09"},
  });
  expectRejected({"2020年4月9日", "2020年04月9日", "2020年04月09", "2020年04月09日x",
                  "2020年04月09日 10:30", "2020年04月09日 24:00:00", "2020年04月09日 10:3:15",
                  "2020年04月09日 10:30:15 UTC", "2020年02月30日", "20年04月09日", "2020年"});
}

// The ordinal suffix is not matched to the number, so "1th" passes. A suffix makes the year
// compulsory: "April 9" gives year 0 but "April 9th" is refused.
TEST(PeriodDateMonthName, ReadsMonthDayYear) {
  expectAccepted({
      {"April 9, 2020", "2020-04-09"},
      {"APRIL 9, 2020", "2020-04-09"},
      {"april 9 2020", "2020-04-09"},
      {"April 09, 2020", "2020-04-09"},
      {"April 9, 20", "2020-04-09"},
      {"April 9 75", "1975-04-09"},
      {"April 9", "0000-04-09"},
      {"February 29", "0000-02-29"},
      {"April 9th, 2020", "2020-04-09"},
      {"April 22nd 2020", "2020-04-22"},
      {"April 1st, 2020", "2020-04-01"},
      {"April 3RD 2020", "2020-04-03"},
      {"April 1th 2020", "2020-04-01"},
      {"April 09, 2020, 10:30:15", "2020-04-09"},
      {"April 9, 2020 at 5:00pm UTC-05", "2020-04-09"},
      {"September 28, 2020 10:30 PM", "2020-09-28"},
      {"April 9, 2020 10:30:15 +0200 (CEST)", "2020-04-09"},
  });
  expectRejected({"April 9th", "April 2020", "April", "April  9, 2020", "April 9,2020",
                  "April 9 ,2020", "April 9, '20", "April 9, 202", "April 9, 2020 10",
                  "April 9 10:30", "April 31, 2020", "April 9xx, 2020", "Aprilx 9, 2020",
                  "April, 9 2020"});
}

// Unlike a full name, an abbreviation always needs a year, and it allows an apostrophe before a
// two-digit one. The dot changes which words fit: "Sept." and "June." pass, "Sept" without it and
// "April." do not.
TEST(PeriodDateMonthAbbreviation, ReadsMonDayYear) {
  expectAccepted({
      {"Apr 9, 2020", "2020-04-09"},
      {"apr 9 2020", "2020-04-09"},
      {"APR 9 20", "2020-04-09"},
      {"Apr. 9, 2020", "2020-04-09"},
      {"Apr.9, 2020", "2020-04-09"},
      {"Sept. 28, 2020", "2020-09-28"},
      {"June. 9, 2020", "2020-06-09"},
      {"Apr 9, '20", "2020-04-09"},
      {"oct 7, '75", "1975-10-07"},
      {"Apr 9 '20", "2020-04-09"},
      {"Apr 9th, 2020", "2020-04-09"},
      {"May 8th 2020", "2020-05-08"},
      {"May 8, 2020 5:57:51 PM", "2020-05-08"},
      {"Apr 9, 2020, 10:30", "2020-04-09"},
  });
  expectRejected({"Apr 9", "Apr. 9", "Apr 9th", "Apr 2020", "Apr 9 10:30:15 2020", "Sept 28, 2020",
                  "Xyz 9, 2020", "Ap 9, 2020", "Apr 9, '2020", "Apr 9, '2", "April. 9, 2020",
                  "Apr..9, 2020", "Apr.  9, 2020", "Apr  9, 2020", "Apr 31, 2020"});
}

// The weekday must be a known word but is not compared with the date: 9 April 2020 was a Thursday,
// and "Mon" passes. A second space is allowed before a one-digit day.
TEST(PeriodDateWeekdayMonth, ReadsTheYearBeforeOrAfterTheTime) {
  expectAccepted({
      {"Thu Apr 9 10:30:15 2020", "2020-04-09"},
      {"Thu Apr  9 10:30:15 2020", "2020-04-09"},
      {"Thu Apr 9 10:30 2020", "2020-04-09"},
      {"Thu Apr 09 10:30:15 MST 2020", "2020-04-09"},
      {"Thu Apr 09 10:30:15 UTC-07 2020", "2020-04-09"},
      {"Thu Apr 09 10:30:15 -0700 2020", "2020-04-09"},
      {"Thu Apr 09 2020 10:30:15", "2020-04-09"},
      {"Thu Apr 09 2020 18:04:07 GMT+0100 (GMT Daylight Time)", "2020-04-09"},
      {"Mon Apr 09 2020", "2020-04-09"},
      {"thu apr 9 2020", "2020-04-09"},
      {"Thu Apr 09 20", "2020-04-09"},
      {"Thu APRIL 09 2020", "2020-04-09"},
      {"Thu Apr 9", "0000-04-09"},
      {"Thu Apr 9 10:30:15", "0000-04-09"},
      {"Thu Apr 9 10:30:15.5 PM", "0000-04-09"},
  });
  // A year after the time needs four digits, and just a zone name or an offset set off by a space
  // may stand between them. AM or PM, a fraction, or a bracketed zone there spoils the form,
  // though "10:30:15.5 PM" passes when no year follows.
  expectRejected({"Xyz Apr 09 2020", "Th Apr 09 2020", "Thu April 09 2020",
                  "Thu Apr 09 10:30:15 PM 2020", "Thu Apr 09 10:30:15.5 2020",
                  "Thu Apr 09 10:30:15Z 2020", "Thu Apr 09 10:30:15-0700 2020",
                  "Thu Apr 09 10:30:15 -0700 (MST) 2020", "Thu Apr 09 10:30:15 20",
                  "Thu Apr 09 10:30:15  2020", "Thu Apr 09 10:30:15 2020 UTC", "Thu  Apr 09 2020",
                  "Thu Apr 9th 2020", "Thu Apr 09 2020, 10:30", "Thu Apr 09  2020",
                  "Thu Apr 31 2020", "Thu Apr", "Thu Apr 09 202"});
}

// Here too the weekday need not match the date, as "Sat" shows. Words may precede it, as in "Week
// 15 Thursday,", but an unknown word such as "Foo" is refused.
TEST(PeriodDateWeekdayComma, ReadsDayMonthYearAfterTheComma) {
  expectAccepted({
      {"Thu, 09 Apr 2020", "2020-04-09"},
      {"thu, 9 apr 2020", "2020-04-09"},
      {"Thu, 09-Apr-20", "2020-04-09"},
      {"Sat, 09 Apr 2020", "2020-04-09"},
      {"Thu, 09 APRIL 2020", "2020-04-09"},
      {"Thu, 09 January 2020", "2020-01-09"},
      {"Thu, 09 Apr 2020 16:28:13 +0200 (CEST)", "2020-04-09"},
      {"Thursday, 09 Apr 2020 10:30:15 -0400", "2020-04-09"},
      {"Thursday, 9-Apr-2020", "2020-04-09"},
      {"Th, 09 Apr 2020", "2020-04-09"},
      {"Week 15 Thursday, 09 Apr 20", "2020-04-09"},
  });
  expectRejected({"Foo, 09 Apr 2020", "Thu,09 Apr 2020", "Thu,  09 Apr 2020",
                  "Thursday, April 9, 2020", "Thursday, 09 April 2020", "Thu, 09 Apr 2020, 10:30",
                  "Thursday April 9 2020", "Thu, 09 Apr-2020", "Thu, 9th Apr 2020",
                  "Thu., 09 Apr 2020", "Thu. Apr, 09 Apr 2020", "Thu, 09 Apr", "Thu, 31 Apr 2020",
                  "Thursday,"});
}

// Several of these are beginnings of accepted texts, or accepted texts with a separator missing or
// changed.
TEST(PeriodDateLetters, RejectsAnyOtherFirstWord) {
  expectRejected({"A", "Apr", "April", "Thu", "Thursday", "x-2020", "T10:30", "Apr9, 2020",
                  "April-9-2020", "Sept.", "Abcde. 9, 2020"});
}

// The other tests compare dates through periodDateText, so its zero padding is checked here
// against plain literals.
TEST(PeriodDateText, IsTenCharacters) {
  using namespace std::chrono;
  EXPECT_EQ("2020-04-09", periodDateText(year{2020} / April / 9));
  EXPECT_EQ("0000-04-09", periodDateText(year{0} / April / 9));
  EXPECT_EQ("0987-01-02", periodDateText(year{987} / January / 2));
  EXPECT_EQ("9999-12-31", periodDateText(year{9999} / December / 31));
}

// The expected days are sums of month lengths: 9 April 2020 is 31 + 29 + 31 + 9 = 100, and one
// less in 2021. The year ends for 1900 and 2000 cover both sides of the century rule.
TEST(PeriodDateDayOfYear, CountsFromTheFirstOfJanuary) {
  struct Case {
    const char* text;
    int day;
  };
  for (const Case& c :
       {Case{"2020-04-09", 100}, Case{"2020-04", 92}, Case{"2020", 1}, Case{"2/29/2020", 60},
        Case{"4/9", 100}, Case{"2021-04-09", 99}, Case{"2020-12-31", 366}, Case{"2021-12-31", 365},
        Case{"0000-12-31", 366}, Case{"1900-12-31", 365}, Case{"2000-12-31", 366}}) {
    SCOPED_TRACE(c.text);
    std::optional<std::chrono::year_month_day> date = parsePeriodDate(c.text);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(c.day, dayOfYear(*date));
  }
}

// The round trip: every day of years 0 to 9999, walked one day after the
// other, written in four forms, parses back to itself. The texts are put
// together by hand because this runs 3.6 million times per form.
char* put(char* out, unsigned value, int width) {
  // Room for eight digits, so neither the value nor the width may need more. The callers here stay
  // within four.
  char digits[8];
  int count = 0;
  // Digits come out lowest first and are copied back in reverse. The loop runs at least once, so 0
  // still gives a digit. The width is a minimum: 7 with width 2 gives "07", 12 with width 1 gives
  // "12".
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || count < width);
  while (count > 0) *out++ = digits[--count];
  // Returns the position after the last character and writes no terminator, so that calls can be
  // nested.
  return out;
}

char* put(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

// The callable writes one date at the given position and returns the end, where the terminator is
// then set. Each call tries all days of the 10000 years in one form.
template <class Write>
void expectEveryDayReadBack(Write write) {
  using namespace std::chrono;
  int failures = 0;
  const sys_days last{year{9999} / December / 31};
  // Stepping in sys_days leaves month lengths and leap years to the library, so each converted
  // date is a real one and no day is skipped.
  for (sys_days d{year{0} / January / 1}; d <= last; d += days{1}) {
    const year_month_day date{d};
    // The longest text written is 18 characters, "September 30, 9999", plus the terminator.
    char text[32];
    *write(text, static_cast<unsigned>(static_cast<int>(date.year())),
           static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())) = '\0';
    // An empty optional is unequal to any date, so a refused text counts as a failure just like a
    // wrong date.
    if (parsePeriodDate(text) != date) {
      ADD_FAILURE() << "'" << text << "' does not give " << periodDateText(date);
      // Stops after ten failures; a broken form could otherwise report millions.
      if (++failures == 10) return;
    }
  }
}

// Both tables are indexed by month - 1, so their order must stay that of the calendar.
const char* const kAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kNames[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

TEST(PeriodDateRoundTrip, YearMonthDay) {
  expectEveryDayReadBack([](char* out, unsigned y, unsigned m, unsigned d) {
    // Nested calls run from the inside out: the innermost writes the year first, and each outer
    // one continues where it ended.
    return put(put(put(put(put(out, y, 4), "-"), m, 2), "-"), d, 2);
  });
}

TEST(PeriodDateRoundTrip, MonthSlashDaySlashYear) {
  expectEveryDayReadBack([](char* out, unsigned y, unsigned m, unsigned d) {
    // Month and day go out unpadded, but the year keeps four digits: year 20 must be written
    // "0020", as "20" would be read as 2020.
    return put(put(put(put(put(out, m, 1), "/"), d, 1), "/"), y, 4);
  });
}

TEST(PeriodDateRoundTrip, DayDashMonDashYear) {
  expectEveryDayReadBack([](char* out, unsigned y, unsigned m, unsigned d) {
    // Uses abbreviations because the dashed form refuses mixed-case names such as "April".
    return put(put(put(put(put(out, d, 1), "-"), kAbbreviations[m - 1]), "-"), y, 4);
  });
}

TEST(PeriodDateRoundTrip, MonthNameDayCommaYear) {
  expectEveryDayReadBack([](char* out, unsigned y, unsigned m, unsigned d) {
    return put(put(put(put(put(out, kNames[m - 1]), " "), d, 1), ", "), y, 4);
  });
}

// Checks dayOfYear by counting: it must be 1 on 1 January and one more than the day before on
// other days.
TEST(PeriodDateRoundTrip, TextAndDayOfYearFollowEachDay) {
  using namespace std::chrono;
  int failures = 0;
  int previous = 0;
  int count = 0;
  const sys_days last{year{9999} / December / 31};
  for (sys_days d{year{0} / January / 1}; d <= last && failures < 10; d += days{1}, ++count) {
    const year_month_day date{d};
    char expected[16];
    *put(put(put(put(put(expected, static_cast<unsigned>(static_cast<int>(date.year())), 4), "-"),
                 static_cast<unsigned>(date.month()), 2),
             "-"),
         static_cast<unsigned>(date.day()), 2) = '\0';
    const int ordinal = dayOfYear(date);
    const bool firstOfJanuary = date.month() == January && date.day() == std::chrono::day{1};
    // On 1 January the previous day's number must be the length of the year just ended, so before
    // 1 January 2021 it must be 366. The very first day has no predecessor and is exempt.
    const bool yearEndedRight = !firstOfJanuary || count == 0 ||
                                previous == ((date.year() - years{1}).is_leap() ? 366 : 365);
    if (periodDateText(date) != expected || ordinal != (firstOfJanuary ? 1 : previous + 1) ||
        !yearEndedRight) {
      ADD_FAILURE() << expected << ": text " << periodDateText(date) << ", day of the year "
                    << ordinal << " after " << previous;
      ++failures;
    }
    // Takes the returned number even when it was wrong, so one bad day does not make every later
    // day of the year fail.
    previous = ordinal;
  }
  // 10000 years of 365 days plus 2500 - 100 + 25 = 2425 leap days. A loop cut short by ten
  // failures misses this count as well.
  EXPECT_EQ(3652425, count);
  // 9999 is not a leap year, and no 1 January follows in the loop to check its end.
  EXPECT_EQ(365, previous);
}

}  // namespace
}  // namespace rxsplit
