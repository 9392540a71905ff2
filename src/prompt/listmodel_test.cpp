/*
 * Plays tables of moves, each case on one list, and checks start and cursor after every move, so a
 * step's expected position depends on the steps before it. The window is 5 rows throughout, and
 * the lists of 1 to 12 items fall below, at and above that size. `end` is checked apart, on
 * positions set by hand.
 */
#include "prompt/listmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit {
namespace {

// Lets a table row name a move; the switch in the test turns it into the call.
enum Move { kNext, kPrevious, kPageForward, kPageBack };

struct Step {
  Move move;
  std::size_t start;   // expected after the move
  std::size_t cursor;  // expected after the move
};

struct Case {
  const char* name;
  std::size_t count;
  std::vector<Step> steps;
};

// Positions are 0-based: "items 6-10, cursor on 6" is start 5, cursor 5.
const Case kCases[] = {
    {"twelve items, paging forward then back",
     12,
     {{kPageForward, 5, 5},
      {kPageForward, 7, 7},
      {kPageForward, 7, 11},
      {kPageForward, 7, 11},
      {kPageBack, 2, 2}}},
    {"two items", 2, {{kPageForward, 0, 1}, {kPageForward, 0, 1}, {kPageBack, 0, 0}}},
    {"two items, stepping past both ends",
     2,
     {{kPrevious, 0, 0}, {kNext, 0, 1}, {kNext, 0, 1}, {kPrevious, 0, 0}}},
    {"six items, scrolling by one row",
     6,
     {{kNext, 0, 1},
      {kNext, 0, 2},
      {kNext, 0, 3},
      {kNext, 0, 4},
      {kNext, 1, 5},
      {kNext, 1, 5},
      {kPrevious, 1, 4},
      {kPrevious, 1, 3},
      {kPrevious, 1, 2},
      {kPrevious, 1, 1},
      {kPrevious, 0, 0},
      {kPrevious, 0, 0}}},
    {"six items, paging", 6, {{kPageForward, 1, 1}, {kPageForward, 1, 5}, {kPageBack, 0, 0}}},
    {"five items fill the window", 5, {{kPageForward, 0, 4}, {kPageBack, 0, 0}}},
    {"one item", 1, {{kNext, 0, 0}, {kPageForward, 0, 0}, {kPrevious, 0, 0}, {kPageBack, 0, 0}}},
    {"page back keeps a cursor above the window start", 12, {{kNext, 0, 1}, {kPageBack, 0, 0}}},
};

// In the first case a page forward takes the window to 5 and pulls the cursor along. The next is
// capped at 12 - 5 = 7, and the third cannot move the window, so the cursor jumps to the last
// item, 11.
TEST(ListModelTest, MovesAsTabled) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ListModel list{c.count, 5, 0, 0};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // Steps are counted from 1 in failure messages, so step 1 is steps[0].
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      switch (step.move) {
        case kNext:
          list.next();
          break;
        case kPrevious:
          list.previous();
          break;
        case kPageForward:
          list.pageForward();
          break;
        case kPageBack:
          list.pageBack();
          break;
      }
      EXPECT_EQ(step.start, list.start);
      EXPECT_EQ(step.cursor, list.cursor);
    }
  }
}

TEST(ListModelTest, EndIsPastTheLastShownItem) {
  EXPECT_EQ(5u, (ListModel{12, 5, 0, 0}.end()));
  EXPECT_EQ(12u, (ListModel{12, 5, 7, 9}.end()));
  // 0 + 5 would pass the two items, so the end is cut to the count.
  EXPECT_EQ(2u, (ListModel{2, 5, 0, 0}.end()));
}

}  // namespace
}  // namespace rxsplit
