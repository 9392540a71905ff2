// OutputFile on POSIX: the temporary, permissions, links, FIFOs and devices.

#include "books/outputfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/refusedcreate.h"
#include "testing/scratchdir.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

class OutputFilePosixTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  ScratchDir scratch_;
};
/// A write that finds the disk full, as /dev/full does.
ssize_t diskFull(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(OutputFilePosixTest, AFailedFileHasNoRoom) {
  OutputFile file(4, diskFull);
  ASSERT_FALSE(file.create("full.csv"));
  ASSERT_TRUE(file.write("abcde"));
  EXPECT_EQ(nullptr, file.room(1));
}

TEST_F(OutputFilePosixTest, NewFileGetsReadWriteForAllNarrowedByTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove("out.csv");
    mode_t saved = ::umask(mask);
    OutputFile file;
    Error err = file.create("out.csv");
    Error finished = file.finish();
    ::umask(saved);
    ASSERT_FALSE(err);
    ASSERT_FALSE(finished);
    struct stat st {};
    ASSERT_EQ(0, ::stat("out.csv", &st));
    EXPECT_EQ(0666 & ~mask, st.st_mode & 07777);
  }
}

TEST_F(OutputFilePosixTest, FileIsOpenForReadingAndWriting) {
  // The writer only writes; this guards the open mode the file is made with.
  std::vector<int> flags;
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) {
    flags.push_back(::fcntl(fd, F_GETFL));
    return ::write(fd, data, size);
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("x"));
  ASSERT_FALSE(file.finish());
  ASSERT_EQ(1u, flags.size());
  EXPECT_EQ(O_RDWR, flags[0] & O_ACCMODE);
}

// The refusals every platform makes are in outputfile_test.cpp; these need
// a FIFO or a symbolic link.
TEST_F(OutputFilePosixTest, WhatIsNoRegularFileIsRefusedWhateverLeadsToIt) {
  ASSERT_EQ(0, ::mkfifo("pipe.csv", 0644));
  std::filesystem::create_symlink("/dev/full", "full.csv");
  std::filesystem::create_symlink("pipe.csv", "to-pipe.csv");
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"pipe.csv", "pipe.csv cannot be replaced safely: it is not a regular file"},
      {"full.csv", "full.csv cannot be replaced safely: it is not a regular file"},
      {"to-pipe.csv", "to-pipe.csv cannot be replaced safely: it is not a regular file"},
  };
  const std::set<std::string> before = entries(".");
  for (const Case& c : cases) expectCreateRefused(c.name, c.message);
  EXPECT_EQ(before, entries("."));
  struct stat st {};
  ASSERT_EQ(0, ::lstat("pipe.csv", &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(OutputFilePosixTest, FailedWriteIsReturnedByEveryLaterCall) {
  OutputFile file(4, diskFull);
  ASSERT_FALSE(file.create("full.csv"));
  ASSERT_FALSE(file.write("abcd"));  // still in the buffer
  const std::string message = "write full.csv: No space left on device";
  EXPECT_EQ(message, file.write("e").message());
  EXPECT_EQ(message, file.write("f").message());
  EXPECT_EQ(message, file.flush().message());
  EXPECT_EQ(message, file.finish().message());
}

TEST_F(OutputFilePosixTest, FailureOfTheLastFlushIsTheResultOfFinish) {
  OutputFile file(OutputFile::kBufferSize, diskFull);
  ASSERT_FALSE(file.create("full.csv"));
  ASSERT_FALSE(file.write("a short output\n"));
  Error err = file.finish();
  ASSERT_TRUE(err);
  EXPECT_EQ("write full.csv: No space left on device", err.message());
}

TEST_F(OutputFilePosixTest, SystemFailureOfAWriteGivesItsReason) {
  int calls = 0;
  OutputFile file(4, [&](int, const void*, std::size_t) -> ssize_t {
    ++calls;
    errno = EIO;
    return -1;
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("ab"));
  EXPECT_EQ("write out.csv: Input/output error", file.flush().message());
  EXPECT_EQ("write out.csv: Input/output error", file.finish().message());
  EXPECT_EQ(1, calls);
  EXPECT_EQ("", readFile("out.csv"));
}

TEST_F(OutputFilePosixTest, AFailureAfterTheLastWriteIsTheResultOfFinish) {
  // The double closes the descriptor behind the file's back, so giving the
  // new file its mode fails.
  OutputFile file(4, [](int fd, const void* data, std::size_t size) {
    ssize_t n = ::write(fd, data, size);
    ::close(fd);
    return n;
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("ab"));
  Error err = file.finish();
  ASSERT_TRUE(err);
  EXPECT_EQ("keep the attributes of out.csv: Bad file descriptor", err.message());
  EXPECT_EQ(std::set<std::string>{}, entries("."));
}

TEST_F(OutputFilePosixTest, WritesIntoAHiddenTemporaryBesideTheFile) {
  writeFile("out.csv", "old\n");
  std::set<std::string> during;
  std::string oldWhileWriting;
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) {
    during = entries(".");
    oldWhileWriting = readFile("out.csv");
    return ::write(fd, data, size);
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("new content\n"));
  ASSERT_FALSE(file.finish());
  EXPECT_EQ("old\n", oldWhileWriting);
  ASSERT_EQ(2u, during.size());
  std::string temporary = *during.begin();  // "." sorts first
  EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(\.out\.csv\.rxsplit-[A-Za-z0-9]{8}\.tmp)")))
      << temporary;
  EXPECT_EQ("new content\n", readFile("out.csv"));
  EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
}

TEST_F(OutputFilePosixTest, AnExistingFileKeepsItsPermissionBits) {
  for (mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0600}, mode_t{0666}}) {
    SCOPED_TRACE(mode);
    writeFile("out.csv", "old\n");
    ASSERT_EQ(0, ::chmod("out.csv", mode));
    mode_t saved = ::umask(077);
    OutputFile file;
    Error err = file.create("out.csv");
    ::umask(saved);
    ASSERT_FALSE(err);
    ASSERT_FALSE(file.write("new\n"));
    ASSERT_FALSE(file.finish());
    struct stat st {};
    ASSERT_EQ(0, ::stat("out.csv", &st));
    EXPECT_EQ(mode, st.st_mode & 07777);
    EXPECT_EQ("new\n", readFile("out.csv"));
  }
}

TEST_F(OutputFilePosixTest, ASymbolicLinkKeepsItsLinkAndItsFileIsReplaced) {
  std::filesystem::create_directory("sub");
  const std::string absolute = std::filesystem::absolute("sub/real.csv").string();
  for (const std::string& link : {std::string("sub/real.csv"), absolute}) {
    SCOPED_TRACE(link);
    std::filesystem::remove("out.csv");
    writeFile("sub/real.csv", "old\n");
    std::filesystem::create_symlink(link, "out.csv");
    std::set<std::string> during;
    OutputFile file(4, [&](int fd, const void* data, std::size_t size) {
      during = entries("sub");
      return ::write(fd, data, size);
    });
    ASSERT_FALSE(file.create("out.csv"));
    ASSERT_FALSE(file.write("new\n"));
    ASSERT_FALSE(file.finish());
    EXPECT_EQ(2u, during.size());  // the temporary stands beside the file
    EXPECT_TRUE(std::filesystem::is_symlink("out.csv"));
    EXPECT_EQ(link, std::filesystem::read_symlink("out.csv").string());
    EXPECT_EQ("new\n", readFile("sub/real.csv"));
    EXPECT_EQ((std::set<std::string>{"out.csv", "sub"}), entries("."));
    EXPECT_EQ(std::set<std::string>{"real.csv"}, entries("sub"));
  }
}

TEST_F(OutputFilePosixTest, PermissionsOfTheFileAndItsFolderAreHonoured) {
  if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  // A file this user may not write is not replaced.
  writeFile("readonly.csv", "old\n");
  ASSERT_EQ(0, ::chmod("readonly.csv", 0444));
  {
    OutputFile file;
    EXPECT_EQ("open readonly.csv: Permission denied", file.create("readonly.csv").message());
  }
  EXPECT_EQ("old\n", readFile("readonly.csv"));
  // A folder where nothing can be created: the file is not written in place.
  std::filesystem::create_directory("locked");
  writeFile("locked/out.csv", "an old and longer content\n");
  ASSERT_EQ(0, ::chmod("locked", 0555));
  OutputFile file;
  Error err = file.create("locked/out.csv");
  ::chmod("locked", 0755);
  EXPECT_EQ(
      "locked/out.csv cannot be replaced safely: its folder does not let a new file be "
      "created (Permission denied)",
      err.message());
  EXPECT_EQ("an old and longer content\n", readFile("locked/out.csv"));
}

TEST_F(OutputFilePosixTest, RemoveUnfinishedOutputRemovesTheTemporaryBeingWritten) {
  writeFile("out.csv", "old\n");
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) {
    removeUnfinishedOutput();  // as a signal handler would
    return ::write(fd, data, size);
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("new\n"));
  EXPECT_EQ("rename out.csv: No such file or directory", file.finish().message());
  EXPECT_EQ("old\n", readFile("out.csv"));
  EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
  removeUnfinishedOutput();  // nothing registered: nothing happens
  EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
}

TEST_F(OutputFilePosixTest, RemoveUnfinishedOutputPassesOverAForgottenTemporaryWhole) {
  OutputSet set;
  ASSERT_FALSE(set.prepare({"a.csv", "b.csv"}));
  std::string temporaryOfA;
  for (const std::string& name : entries(".")) {
    if (name.rfind(".a.csv.", 0) == 0) temporaryOfA = name;
  }
  ASSERT_FALSE(temporaryOfA.empty());
  OutputFile a(4, [](int, const void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  });
  OutputFile b(4);
  ASSERT_FALSE(a.create("a.csv", &set));
  ASSERT_FALSE(b.create("b.csv", &set));
  EXPECT_TRUE(a.write("abcde"));  // a fails: its temporary is removed and forgotten
  // A file of the user's named as the forgotten path without its first byte.
  const std::string tail = temporaryOfA.substr(1);
  writeFile(tail, "the user's\n");
  removeUnfinishedOutput();
  EXPECT_EQ(std::set<std::string>{tail}, entries("."));
  EXPECT_EQ("the user's\n", readFile(tail));
}

}  // namespace
}  // namespace rxsplit
