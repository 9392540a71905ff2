#include "process/stopline.h"

#include <gtest/gtest.h>

#include <string>

namespace rxsplit {
namespace {

std::string lineFor(std::int64_t localSeconds, bool toFinish) {
  char out[kStopLineSize];
  return std::string(out, formatStopLine(localSeconds, toFinish, out));
}

TEST(StopLineTest, TheLineHasTheLocalDateAndTimeAndSaysWhatTheStopLeft) {
  struct Case {
    std::int64_t seconds;
    bool toFinish;
    std::string line;
  };
  const Case cases[] = {
      {0, false, "1970/01/01 00:00:00 the run was stopped; every file is as it was\n"},
      {1580479509, false, "2020/01/31 14:05:09 the run was stopped; every file is as it was\n"},
      {951782400, false, "2000/02/29 00:00:00 the run was stopped; every file is as it was\n"},
      {1609459199, true,
       "2020/12/31 23:59:59 the run was stopped while files were being given back; the next run "
       "will finish it\n"},
      {-1, false, "1969/12/31 23:59:59 the run was stopped; every file is as it was\n"},
      {253402300799, false, "9999/12/31 23:59:59 the run was stopped; every file is as it was\n"},
      {253402300800, false, "0000/00/00 00:00:00 the run was stopped; every file is as it was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(c.line, lineFor(c.seconds, c.toFinish));
  }
}

// Every day of four centuries, each one after the last.
TEST(StopLineTest, EveryDayFollowsTheDayBefore) {
  std::string previous = lineFor(-11644473600, false).substr(0, 10);  // 1601/01/01
  EXPECT_EQ("1601/01/01", previous);
  for (std::int64_t day = 1; day < 146097; ++day) {
    const std::string date = lineFor(-11644473600 + day * 86400 + 43200, false).substr(0, 10);
    ASSERT_LT(previous, date);
    const int dayOfMonth = std::stoi(date.substr(8, 2));
    if (dayOfMonth != 1) {
      ASSERT_EQ(previous.substr(0, 8), date.substr(0, 8));
      ASSERT_EQ(std::stoi(previous.substr(8, 2)) + 1, dayOfMonth);
    }
    previous = date;
  }
  EXPECT_EQ("2000/12/31", previous);
}

}  // namespace
}  // namespace rxsplit
