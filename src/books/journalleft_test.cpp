#include "books/journalleft.h"

#include <gtest/gtest.h>

#include "books/swapjournal.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

TEST(SwapJournalLeftTest, TellsWhetherTheWorkingFolderHoldsAJournal) {
  ScratchDir dir;
  ASSERT_TRUE(dir.enter());
  EXPECT_FALSE(swapJournalLeft());
  dir.write("CentralSales.csv", "x\n");
  EXPECT_FALSE(swapJournalLeft());
  dir.write(kSwapJournalName, "");
  EXPECT_TRUE(swapJournalLeft());
}

}  // namespace
}  // namespace rxsplit
