#include "report/dayfirstdates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "perioddate/perioddate.h"

namespace rxsplit {
namespace {

std::string shownOf(const std::vector<std::string>& periods) {
  DayFirstDates dates;
  std::int64_t line = 2;
  for (const std::string& period : periods) {
    dates.consider(line++, period, parsePeriodDate(period).has_value());
  }
  const std::optional<DayFirstDates::Shown> shown = dates.shown();
  return shown ? std::to_string(shown->line) + " " + shown->cell : "none";
}

TEST(DayFirstDatesTest, AReportShowsDayFirstOnlyWhereAnotherDateWouldBeMisdated) {
  struct Case {
    std::vector<std::string> periods;
    std::string shown;
  };
  const Case cases[] = {
      {{"03/04/2020", "13/04/2020"}, "3 13/04/2020"},
      {{"13/04/2020", "03/04/2020"}, "2 13/04/2020"},
      {{"13/04/2020", "14/04/2020", "03/04/2020"}, "2 13/04/2020"},
      {{"03/04/20", "25/12/20"}, "3 25/12/20"},
      {{"3/4", "13/4"}, "3 13/4"},
      {{"03.04.2020", "31.03.2020"}, "3 31.03.2020"},
      {{"03/04/2020 10:30", "13/04/2020 09:00:00"}, "3 13/04/2020 09:00:00"},
      // Only the form the ambiguous date is written in counts.
      {{"03/04/20", "13/04/2020"}, "none"},
      {{"03.04.2020", "13/04/2020"}, "none"},
      {{"3/4", "13/04/2020"}, "none"},
      {{"2020-04-03", "13/04/2020"}, "none"},
      // Every date day first beyond doubt: nothing is misdated.
      {{"13/04/2020", "25/12/2020"}, "none"},
      // Month first: a day above 12 in the second place; a day-first date
      // there is a slip.
      {{"03/04/2020", "04/13/2020", "12/31/2020"}, "none"},
      {{"03/04/2020", "04/13/2020", "13/04/2020"}, "none"},
      {{"13/04/2020", "03/04/2020", "04/13/2020"}, "none"},
      {{"03/04/20", "13/04/20", "04/13/2020"}, "3 13/04/20"},
      // Not a day nor a month.
      {{"03/04/2020", "32/04/2020"}, "none"},
      {{"03/04/2020", "13/13/2020"}, "none"},
      {{"03/04/2020", "13/00/2020"}, "none"},
      {{"03/04/2020", "13/04/202"}, "none"},
      {{"03/04/2020", "13/04/2020x"}, "none"},
      {{"03/04/2020", "113/04/2020"}, "none"},
      {{"2020-04-09", "20200409", "1586390400", "9 April 2020", "Apr 9, 2020"}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.periods.back());
    EXPECT_EQ(c.shown, shownOf(c.periods));
  }
}

TEST(DayFirstDatesTest, TheRefusalNamesTheLineAndTheCell) {
  EXPECT_EQ(
      "March.csv: line 5: the dates are written day first (\"13/04/2020\") and would be "
      "misdated; export the report with year-month-day dates",
      dayFirstRefusal("March.csv", DayFirstDates::Shown{5, "13/04/2020"}));
}

}  // namespace
}  // namespace rxsplit
