// The output set on POSIX: a rename that fails in the middle of the swap,
// and a journal that cannot be read for want of a file descriptor.

#include "books/outputset.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "books/outputfile.h"
#include "books/swapjournal.h"
#include "output/outputnames.h"
#include "testing/scratchdir.h"
#include "testing/swapfixture.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

using namespace swapfixture;

TEST(OutputSetPosixTest, AFailingRenameGivesEveryOldFileBackAndDeletesNothing) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  for (std::size_t failing = 0; failing < kNames.size(); ++failing) {
    SCOPED_TRACE(failing);
    for (const std::string& name : entries(".")) std::filesystem::remove(name);
    writeAll(kOld);
    OutputSet set;
    ASSERT_FALSE(writeNewSet(&set));
    // The whole temporary of one file vanishes: its rename fails.
    for (const std::string& name : entries(".")) {
      if (name.rfind("." + kNames[failing] + ".", 0) == 0) std::filesystem::remove(name);
    }
    Error err = set.putInPlace();
    ASSERT_TRUE(err);
    EXPECT_EQ("rename " + kNames[failing] + ": No such file or directory", err.message());
    EXPECT_EQ(kOld, folder());
  }
}

TEST(OutputSetPosixTest, AJournalThatCannotBeOpenedIsToldAsItIsAndChangesNothing) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  writeFile("CentralSales.csv", "new");
  writeFile(kSwapJournalName,
            journalText({".CentralSales.csv.rxsplit-mmmmmmmm.tmp",
                         std::nullopt,
                         {},
                         {{"CentralSales.csv", ".CentralSales.csv.rxsplit-tttttttt.tmp", ""}}}));
  const Files before = folder();
  int pipeEnds[2];
  ASSERT_EQ(0, ::pipe(pipeEnds));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    const OutputFolders outputs = outputFoldersOf({}, isOutputName);
    bool gaveBack = true;
    // Once before the limit, in a folder that is not there: the sanitizers'
    // checks of the calls need a descriptor the first time.
    (void)giveBackEarlierRun("not-there/", outputs, &gaveBack);
    if (Error::system("read", "x", EMFILE).message().empty()) ::_exit(2);
    // No descriptor left: the lowest free one is the limit.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest);
    const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    gaveBack = true;
    const std::string message = giveBackEarlierRun("", outputs, &gaveBack).message();
    const std::string said = (gaveBack ? "1" : "0") + message;
    (void)!::write(pipeEnds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string said;
  char block[256];
  for (ssize_t n; (n = ::read(pipeEnds[0], block, sizeof block)) > 0;) {
    said.append(block, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_EQ("0read .rxsplit.journal: Too many open files", said);
  EXPECT_EQ(before, folder());
}

}  // namespace
}  // namespace rxsplit
