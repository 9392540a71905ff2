// The folder lock between processes: another process is refused, and the
// lock dies with its holder however it ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "books/folderlock.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

const std::string kInUse = "another rxsplit run is using this folder; run again when it has ended";

/// What lockWorkingFolder says in a child process: "" for success, else the message.
std::string lockInChild() {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    FolderLock lock;
    Error err = lockWorkingFolder(&lock);
    const std::string& said = err ? err.message() : std::string();
    [[maybe_unused]] ssize_t n = ::write(channel[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string said;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

/// Forks a child that takes the lock, tells the parent, and then waits to be
/// killed; -1 when it could not take the lock.
pid_t childHoldingTheLock() {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    FolderLock lock;
    const char held = lockWorkingFolder(&lock) ? 'n' : 'y';
    [[maybe_unused]] ssize_t n = ::write(channel[1], &held, 1);
    for (;;) ::pause();
  }
  ::close(channel[1]);
  char held = 'n';
  [[maybe_unused]] ssize_t n = ::read(channel[0], &held, 1);
  ::close(channel[0]);
  if (held == 'y') return child;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

class FolderLockProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  ScratchDir scratch_;
};

TEST_F(FolderLockProcessTest, AnotherProcessIsRefusedWhileTheLockIsHeld) {
  EXPECT_EQ("", lockInChild());
  {
    FolderLock lock;
    ASSERT_FALSE(lockWorkingFolder(&lock));
    EXPECT_EQ(kInUse, lockInChild());
  }
  EXPECT_EQ("", lockInChild());
}

TEST_F(FolderLockProcessTest, AKilledHolderLeavesTheFolderFree) {
  pid_t holder = childHoldingTheLock();
  ASSERT_NE(-1, holder);
  FolderLock lock;
  Error refused = lockWorkingFolder(&lock);
  ASSERT_TRUE(refused);
  EXPECT_EQ(kInUse, refused.message());

  ASSERT_EQ(0, ::kill(holder, SIGKILL));
  ASSERT_EQ(holder, ::waitpid(holder, nullptr, 0));
  Error err = lockWorkingFolder(&lock);
  EXPECT_FALSE(err) << err.message();
}

// A program the holder starts (an editor, a shell) does not keep the lock
// once the holder lets it go.
TEST_F(FolderLockProcessTest, AProgramStartedByTheHolderDoesNotInheritTheLock) {
  FolderLock lock;
  ASSERT_FALSE(lockWorkingFolder(&lock));
  // The pipe closes in the child when exec has happened: from then on the
  // descriptors it shared with this process are gone, unless inherited.
  int started[2];
  ASSERT_EQ(0, ::pipe2(started, O_CLOEXEC));
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ::close(started[1]);
  char byte;
  ASSERT_EQ(0, ::read(started[0], &byte, 1));
  ::close(started[0]);
  lock.release();
  FolderLock again;
  Error err = lockWorkingFolder(&again);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(err) << err.message();
}

}  // namespace
}  // namespace rxsplit
