/*
 * Tests the helpers whose own mistakes would mislead the whole-run tests: the layout of the
 * selection list and the recognition of a fatal line. Both are plain functions, so no program is
 * started.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace rxsplit::e2e {
namespace {

// Seven items meet the five-row window at the top, in the middle and at the end, and two items fit
// without scrolling.
TEST(E2eSupportTest, ListBlockPlacesTheScrollMarks) {
  const std::vector<std::string> seven{"a", "b", "c", "d", "e", "f", "g"};
  EXPECT_EQ((std::vector<std::string>{kHelpLine, kLabelLine, "  > a", "    b", "    c", "    d",
                                      "\u2193   e"}),
            listBlock(seven, 0, 0));
  EXPECT_EQ((std::vector<std::string>{kHelpLine, kLabelLine, "\u2191   b", "    c", "    d",
                                      "    e", "\u2193 > f"}),
            listBlock(seven, 1, 5));
  EXPECT_EQ((std::vector<std::string>{kHelpLine, kLabelLine, "\u2191   c", "    d", "    e",
                                      "  > f", "    g"}),
            listBlock(seven, 2, 5));
  EXPECT_EQ((std::vector<std::string>{kHelpLine, kLabelLine, "    a", "  > b"}),
            listBlock({"a", "b"}, 0, 1));
}

TEST(E2eSupportTest, FatalMessageChecksTheStamp) {
  // The stamp has to be made at run time, because fatalMessage accepts only times within a minute
  // of the clock.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  EXPECT_EQ("No XLS or CSV files found",
            fatalMessage(stamp + std::string(" No XLS or CSV files found\n")));
  // An empty message is still a match, distinct from nullopt.
  EXPECT_EQ("", fatalMessage(stamp + std::string(" \n")));
  for (const std::string& bad : std::vector<std::string>{
           std::string(stamp) + " ^C",               // no line feed
           std::string(stamp) + "\n",                // no blank after the time
           std::string(stamp) + " ^C\n\n",           // more than one line
           std::string("2001/01/01 00:00:00 ^C\n"),  // not now
           "x" + std::string(stamp) + " ^C\n",
       }) {
    // Names the failing input with its control characters made visible.
    SCOPED_TRACE(escaped(bad));
    EXPECT_EQ(std::nullopt, fatalMessage(bad));
  }
}

}  // namespace
}  // namespace rxsplit::e2e
