#include "books/folderlock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

const std::string kInUse = "another rxsplit run is using this folder; run again when it has ended";

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  ScratchDir scratch_;
};

TEST_F(FolderLockTest, ASecondLockIsRefusedUntilTheFirstIsReleased) {
  FolderLock first;
  EXPECT_FALSE(first.held());
  ASSERT_FALSE(lockWorkingFolder(&first));
  EXPECT_TRUE(first.held());

  FolderLock second;
  Error refused = lockWorkingFolder(&second);
  ASSERT_TRUE(refused);
  EXPECT_EQ(kInUse, refused.message());
  EXPECT_FALSE(second.held());

  first.release();
  EXPECT_FALSE(first.held());
  EXPECT_FALSE(lockWorkingFolder(&second));
  EXPECT_TRUE(second.held());
}

TEST_F(FolderLockTest, TheLockMovesWithItsObjectAndEndsWithIt) {
  {
    FolderLock taken;
    ASSERT_FALSE(lockWorkingFolder(&taken));
    FolderLock moved(std::move(taken));
    EXPECT_FALSE(taken.held());  // NOLINT(bugprone-use-after-move): what a move leaves behind
    EXPECT_TRUE(moved.held());
    FolderLock assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.held());
    FolderLock other;
    EXPECT_TRUE(lockWorkingFolder(&other));
  }
  FolderLock again;
  EXPECT_FALSE(lockWorkingFolder(&again));
}

TEST_F(FolderLockTest, LocksInDifferentFoldersDoNotMeet) {
  FolderLock here;
  ASSERT_FALSE(lockWorkingFolder(&here));
  std::filesystem::create_directory("sub");
  std::filesystem::current_path("sub");
  FolderLock there;
  Error err = lockWorkingFolder(&there);
  std::filesystem::current_path("..");
  EXPECT_FALSE(err) << err.message();
}

TEST_F(FolderLockTest, NothingIsLeftInTheFolderAfterwards) {
  {
    FolderLock lock;
    ASSERT_FALSE(lockWorkingFolder(&lock));
  }
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
}  // namespace rxsplit
