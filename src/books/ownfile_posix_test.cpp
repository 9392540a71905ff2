#include "books/ownfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "books/outputset.h"
#include "books/swapjournal.h"
#include "output/outputnames.h"
#include "testing/scratchdir.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

std::string factsText(const OwnFileFacts& facts) {
  return std::string(facts.found ? "found" : "missing") + (facts.regular ? " regular" : "") +
         (facts.ownedByUser ? " mine" : "") + " " + std::to_string(facts.size);
}

TEST(OwnFile, WhatIsThereIsToldWithoutFollowingOrWaiting) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  writeFile("mine", "twelve bytes");
  std::filesystem::create_symlink("mine", "link");
  std::filesystem::create_directory("folder");
  ASSERT_EQ(0, ::mkfifo("fifo", 0600));
  struct Case {
    const char* name;
    std::uint64_t limit;
    const char* facts;
    const char* bytes;
  };
  const Case cases[] = {
      {"mine", 12, "found regular mine 12", "twelve bytes"},
      {"mine", 11, "found regular mine 12", ""},
      {"missing", 12, "missing 0", ""},
      {"link", 12, "found 0", ""},
      {"folder", 12, "found mine 0", ""},
      {"fifo", 12, "found mine 0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnFileFacts facts;
    std::string bytes = "left from before";
    ASSERT_FALSE(readOwnFile(c.name, c.limit, &facts, &bytes, c.name));
    EXPECT_EQ(c.facts, factsText(facts));
    EXPECT_EQ(c.bytes, bytes);
  }
  EXPECT_TRUE(isOwnRegularFile("mine"));
  for (const char* name : {"link", "folder", "fifo", "missing"}) {
    EXPECT_FALSE(isOwnRegularFile(name)) << name;
  }
}

TEST(OwnFile, AnotherUsersFileIsToldAndNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file: only root can make one";
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  writeFile("others", "x");
  ASSERT_EQ(0, ::chown("others", 65534, 65534));
  OwnFileFacts facts;
  std::string bytes;
  ASSERT_FALSE(readOwnFile("others", 12, &facts, &bytes, "others"));
  EXPECT_EQ("found regular 1", factsText(facts));
  EXPECT_EQ("", bytes);
  EXPECT_FALSE(isOwnRegularFile("others"));
}

TEST(OwnFile, AJournalThatCannotBeOpenedIsToldAsWhatItIs) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  writeFile(kSwapJournalName, "rxsplit swap journal 1\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The reason's text and a give-back, and what the sanitizers look up for them, made once
    // while descriptors are left.
    if (Error::system("read", "x", EMFILE).message().empty()) ::_exit(2);
    const OutputFolders outputs = outputFoldersOf({}, isOutputName);
    bool gaveBack = false;
    if (giveBackEarlierRun("not-there/", outputs, &gaveBack)) ::_exit(2);
    // No descriptor left for the journal.
    const int lowest = ::dup(0);
    ::close(lowest);
    const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
    const Error err = giveBackEarlierRun("", outputs, &gaveBack);
    if (err.message() == "read .rxsplit.journal: Too many open files" && !gaveBack) ::_exit(0);
    std::fprintf(stderr, "the child was told: %s\n", err.message().c_str());
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("rxsplit swap journal 1\n", readFile(kSwapJournalName));
}

}  // namespace
}  // namespace rxsplit
