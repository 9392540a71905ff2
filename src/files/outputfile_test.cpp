#include "files/outputfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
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

#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& name, const std::string& content) {
  std::ofstream(name, std::ios::binary) << content;
}

/// The names in `folder`, sorted.
std::set<std::string> entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

/// A write() that passes its blocks on to the real file and remembers them.
struct RecordingWrite {
  // A pointer, not a vector of its own: however often the functor is copied or moved into the
  // OutputFile, the blocks land in the test's vector, which has to outlive the file.
  std::vector<std::string>* blocks;
  ssize_t operator()(int fd, const void* data, std::size_t size) const {
    // Remembered before the real write and at full size, so the list shows what was offered,
    // whatever the file then takes. The size is passed along because the data has no terminating
    // zero.
    blocks->emplace_back(static_cast<const char*>(data), size);
    return ::write(fd, data, size);
  }
};

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.entered()); }
  ScratchDir scratch_;
};

TEST_F(OutputFileTest, FileReceivesWholeBuffersWhileWritingAndTheRestAtFinish) {
  struct Case {
    std::size_t bufferSize;
    std::vector<std::string> writes;
    std::vector<std::string> blocksBeforeFinish;
    std::vector<std::string> blocksAtFinish;
  };
  const Case cases[] = {
      // A full buffer waits until more bytes come.
      {4, {"abcd"}, {}, {"abcd"}},
      {4, {"abc", "defgh", "ij"}, {"abcd", "efgh"}, {"ij"}},
      {4, {"abcd", "e"}, {"abcd"}, {"e"}},
      {3, {"abcdefghij"}, {"abc", "def", "ghi"}, {"j"}},
      {1, {"ab", "c"}, {"a", "b"}, {"c"}},
      {4096, {std::string(4096, 'x'), "y"}, {std::string(4096, 'x')}, {"y"}},
      // Nothing written: nothing reaches the file, not even an empty block.
      {4, {}, {}, {}},
      {4, {"", ""}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.writes) + " buffer " + std::to_string(c.bufferSize));
    std::vector<std::string> blocks;
    OutputFile file(c.bufferSize, RecordingWrite{&blocks});
    ASSERT_FALSE(file.create("out.csv"));
    std::string all;
    for (const std::string& w : c.writes) {
      ASSERT_FALSE(file.write(w));
      all += w;
    }
    EXPECT_EQ(c.blocksBeforeFinish, blocks);
    blocks.clear();
    ASSERT_FALSE(file.finish());
    EXPECT_EQ(c.blocksAtFinish, blocks);
    EXPECT_EQ(all, readFile("out.csv"));
  }
}

// Bytes put straight into the buffer go to the file as written bytes do:
// room only while it is there, never a write of its own.
TEST_F(OutputFileTest, RoomInTheBufferTakesBytesWithoutWriting) {
  std::vector<std::string> blocks;
  OutputFile file(8, RecordingWrite{&blocks});
  ASSERT_FALSE(file.create("out.csv"));
  char* at = file.room(5);
  ASSERT_NE(nullptr, at);
  std::memcpy(at, "abcde", 5);
  file.added(5);
  EXPECT_EQ(nullptr, file.room(4));
  ASSERT_NE(nullptr, file.room(3));
  ASSERT_FALSE(file.write("fghij"));
  EXPECT_EQ((std::vector<std::string>{"abcdefgh"}), blocks);
  at = file.room(6);
  ASSERT_NE(nullptr, at);
  std::memcpy(at, "klm", 3);
  file.added(3);
  ASSERT_FALSE(file.finish());
  EXPECT_EQ((std::vector<std::string>{"abcdefgh", "ijklm"}), blocks);
  EXPECT_EQ("abcdefghijklm", readFile("out.csv"));
}

TEST_F(OutputFileTest, AFailedFileHasNoRoom) {
  std::filesystem::create_symlink("/dev/full", "full.csv");
  OutputFile file(4);
  ASSERT_FALSE(file.create("full.csv"));
  ASSERT_TRUE(file.write("abcde"));
  EXPECT_EQ(nullptr, file.room(1));
}

TEST_F(OutputFileTest, FlushWritesWhatTheBufferHolds) {
  std::vector<std::string> blocks;
  OutputFile file(8, RecordingWrite{&blocks});
  ASSERT_FALSE(file.create("out.csv"));
  // With an empty buffer flush() succeeds without calling the write function; the second of the
  // two flushes below does the same. Otherwise the recorded list would hold empty blocks.
  ASSERT_FALSE(file.flush());
  ASSERT_FALSE(file.write("abc"));
  ASSERT_FALSE(file.flush());
  ASSERT_FALSE(file.flush());
  ASSERT_FALSE(file.write("de"));
  ASSERT_FALSE(file.finish());
  EXPECT_EQ((std::vector<std::string>{"abc", "de"}), blocks);
  EXPECT_EQ("abcde", readFile("out.csv"));
}

TEST_F(OutputFileTest, CreateEmptiesAnExistingLongerFile) {
  // Longer than the new content, so an old tail would show if the file were merely overwritten
  // from its start.
  writeFile("out.csv", "an old and much longer content\n");
  OutputFile file;
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("new\n"));
  ASSERT_FALSE(file.finish());
  EXPECT_EQ("new\n", readFile("out.csv"));
}

TEST_F(OutputFileTest, NewFileGetsReadWriteForAllNarrowedByTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove("out.csv");
    mode_t saved = ::umask(mask);
    OutputFile file;
    Error err = file.create("out.csv");
    ::umask(saved);
    ASSERT_FALSE(err);
    ASSERT_FALSE(file.finish());
    struct stat st {};
    ASSERT_EQ(0, ::stat("out.csv", &st));
    EXPECT_EQ(0666 & ~mask, st.st_mode & 07777);
  }
}

TEST_F(OutputFileTest, FileIsOpenForReadingAndWriting) {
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

TEST_F(OutputFileTest, CreateFailureNamesTheFileAndLeavesItAlone) {
  std::filesystem::create_directory("taken.csv");
  writeFile("taken.csv/inside", "kept");
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"taken.csv", "open taken.csv: Is a directory"},
      {"missing/out.csv", "open missing/out.csv: No such file or directory"},
      {"", "open : No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile file;
    Error err = file.create(c.name);
    ASSERT_TRUE(err);
    EXPECT_EQ(c.message, err.message());
    // The failure stays: nothing can be written afterwards.
    EXPECT_EQ(c.message, file.write("x").message());
    EXPECT_EQ(c.message, file.finish().message());
  }
  EXPECT_TRUE(std::filesystem::is_directory("taken.csv"));
  EXPECT_EQ("kept", readFile("taken.csv/inside"));
}

TEST_F(OutputFileTest, FailedWriteIsReturnedByEveryLaterCall) {
  std::filesystem::create_symlink("/dev/full", "full.csv");
  OutputFile file(4);
  ASSERT_FALSE(file.create("full.csv"));
  ASSERT_FALSE(file.write("abcd"));  // still in the buffer
  const std::string message = "write full.csv: No space left on device";
  EXPECT_EQ(message, file.write("e").message());
  EXPECT_EQ(message, file.write("f").message());
  EXPECT_EQ(message, file.flush().message());
  EXPECT_EQ(message, file.finish().message());
}

TEST_F(OutputFileTest, FailureOfTheLastFlushIsTheResultOfFinish) {
  std::filesystem::create_symlink("/dev/full", "full.csv");
  OutputFile file;
  ASSERT_FALSE(file.create("full.csv"));
  ASSERT_FALSE(file.write("a short output\n"));
  Error err = file.finish();
  ASSERT_TRUE(err);
  EXPECT_EQ("write full.csv: No space left on device", err.message());
}

TEST_F(OutputFileTest, APartlyTakenBlockIsOfferedTheRest) {
  // The file takes two bytes at a time, then (call 5 on) at most one.
  std::vector<std::string> blocks;
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
    // The size is read before this call's block is added: calls 1 to 4 see 0 to 3 blocks and take
    // two bytes, later calls one.
    std::size_t take = std::min<std::size_t>(size, blocks.size() < 4 ? 2 : 1);
    blocks.emplace_back(static_cast<const char*>(data), take);
    return ::write(fd, data, take);
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("abcdefghij"));
  ASSERT_FALSE(file.finish());
  // "abcd" goes as "ab" and "cd", "efgh" as "ef" and "gh". By then four blocks are recorded, so
  // "ij" goes one byte at a time in finish().
  EXPECT_EQ((std::vector<std::string>{"ab", "cd", "ef", "gh", "i", "j"}), blocks);
  EXPECT_EQ("abcdefghij", readFile("out.csv"));
}

TEST_F(OutputFileTest, AFileThatStopsTakingEndsTheWritingAndKeepsTheOldFile) {
  // Part of a block, then nothing: a reason ("No space left on device") or
  // none ("short write").
  struct Case {
    int errnum;  // 0: the write takes nothing without a reason
    std::string message;
  };
  const Case cases[] = {
      {ENOSPC, "write out.csv: No space left on device"},
      {EFBIG, "write out.csv: File too large"},
      {0, "short write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    writeFile("out.csv", "old\n");
    int calls = 0;
    // Call 1 takes "abcd", call 2 takes "ef" out of "efgh", and call 3, offered the remaining
    // "gh", refuses.
    OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
      ++calls;
      if (calls == 2) return ::write(fd, data, 2);  // takes half of the second block
      if (calls == 3) {
        // Set directly before returning, as the caller reads the reason from errno.
        errno = c.errnum;
        return c.errnum == 0 ? 0 : -1;
      }
      return ::write(fd, data, size);
    });
    ASSERT_FALSE(file.create("out.csv"));
    ASSERT_FALSE(file.write("abcdefgh"));  // "abcd" written, "efgh" buffered
    // The buffer is full with "efgh", so "i" forces the write that fails.
    Error err = file.write("ij");
    ASSERT_TRUE(err);
    EXPECT_EQ(c.message, err.message());
    // The first failure sticks: write(), flush() and finish() repeat its message without trying
    // the file again, which the count of three calls below confirms.
    EXPECT_EQ(c.message, file.write("k").message());
    EXPECT_EQ(c.message, file.flush().message());
    EXPECT_EQ(c.message, file.finish().message());
    EXPECT_EQ(3, calls);
    EXPECT_EQ("old\n", readFile("out.csv"));
    // Checked while `file` still exists: the failure itself removes the temporary, not the
    // destructor.
    EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
  }
}

TEST_F(OutputFileTest, WriteThatTakesNothingIsAShortWrite) {
  OutputFile file(4, [](int, const void*, std::size_t) -> ssize_t { return 0; });
  ASSERT_FALSE(file.create("out.csv"));
  // Two bytes fit in the buffer of four, so the refusal comes to light only in finish().
  ASSERT_FALSE(file.write("ab"));
  EXPECT_EQ("short write", file.finish().message());
}

TEST_F(OutputFileTest, SystemFailureOfAWriteGivesItsReason) {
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

TEST_F(OutputFileTest, InterruptedWritesAreRetried) {
  int interruptions = 0;
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
    // All three interruptions hit the first block, "abcd". The fourth call takes it, and "ef"
    // follows at finish().
    if (interruptions < 3) {
      ++interruptions;
      errno = EINTR;
      return -1;
    }
    return ::write(fd, data, size);
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("abcdef"));
  ASSERT_FALSE(file.finish());
  EXPECT_EQ(3, interruptions);
  EXPECT_EQ("abcdef", readFile("out.csv"));
}

TEST_F(OutputFileTest, AFailureAfterTheLastWriteIsTheResultOfFinish) {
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

TEST_F(OutputFileTest, AbandonedFileLeavesTheOldOne) {
  writeFile("out.csv", "old\n");
  {
    // The inner block runs the destructor before the checks. By then "abcd" has been written and
    // "ef" is still in the buffer, yet neither may reach out.csv.
    OutputFile file(4);
    ASSERT_FALSE(file.create("out.csv"));
    ASSERT_FALSE(file.write("abcdef"));
  }
  EXPECT_EQ("old\n", readFile("out.csv"));
  EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
}

TEST_F(OutputFileTest, WritesIntoAHiddenTemporaryBesideTheFile) {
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
  EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(\.out\.csv\.[A-Za-z0-9]{6})")))
      << temporary;
  EXPECT_EQ("new content\n", readFile("out.csv"));
  EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
}

TEST_F(OutputFileTest, AnyFailureLeavesTheOldFileAndNoTemporary) {
  // The write double fails the n-th block with ENOSPC (0: never).
  struct Case {
    int failingBlock;
    std::vector<std::string> writes;
    std::string error;
  };
  const Case cases[] = {
      {1, {"abcdefgh"}, "write out.csv: No space left on device"},
      {2, {"abcdefghij"}, "write out.csv: No space left on device"},
      {1, {"ab"}, "write out.csv: No space left on device"},  // at finish
  };
  // Each case runs with an old file to keep and with none, where afterwards the folder must be
  // empty.
  for (const char* old : {"old\n", static_cast<const char*>(nullptr)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.failingBlock) + (old ? " over an old file" : " new file"));
      std::filesystem::remove("out.csv");
      if (old != nullptr) writeFile("out.csv", old);
      int calls = 0;
      OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
        // Counts from 1. In the second case "abcd" is taken and "efgh" fails once "i" needs its
        // place; in the third "ab" fits in the buffer, so block 1 comes from finish().
        if (++calls == c.failingBlock) {
          errno = ENOSPC;
          return -1;
        }
        return ::write(fd, data, size);
      });
      ASSERT_FALSE(file.create("out.csv"));
      Error err;
      for (const std::string& w : c.writes) {
        // Later writes are skipped after a failure, so `err` keeps the first one.
        if (!err) err = file.write(w);
      }
      if (!err) err = file.finish();
      EXPECT_EQ(c.error, err.message());
      // A repeated finish() gives the same error and does not put the file in place after all.
      EXPECT_EQ(c.error, file.finish().message());
      if (old != nullptr) {
        EXPECT_EQ(old, readFile("out.csv"));
        EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
      } else {
        EXPECT_EQ(std::set<std::string>{}, entries("."));
      }
    }
  }
}

TEST_F(OutputFileTest, AnExistingFileKeepsItsPermissionBits) {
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

TEST_F(OutputFileTest, ASymbolicLinkKeepsItsLinkAndItsFileIsReplaced) {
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

TEST_F(OutputFileTest, WhatIsNoRegularFileIsWrittenInPlace) {
  ASSERT_EQ(0, ::mkfifo("pipe.csv", 0644));
  int reader = ::open("pipe.csv", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile file;
  ASSERT_FALSE(file.create("pipe.csv"));
  ASSERT_FALSE(file.write("through\n"));
  ASSERT_FALSE(file.finish());
  char got[16] = {};
  EXPECT_EQ(8, ::read(reader, got, sizeof got));
  EXPECT_EQ("through\n", std::string(got));
  ::close(reader);
  struct stat st {};
  ASSERT_EQ(0, ::lstat("pipe.csv", &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::set<std::string>{"pipe.csv"}, entries("."));
}

TEST_F(OutputFileTest, PermissionsOfTheFileAndItsFolderAreHonoured) {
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
  EXPECT_EQ("locked/out.csv cannot be replaced safely: its folder does not let a new file be "
            "created (Permission denied)",
            err.message());
  EXPECT_EQ("an old and longer content\n", readFile("locked/out.csv"));
}

TEST_F(OutputFileTest, RemoveUnfinishedOutputRemovesTheTemporaryBeingWritten) {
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

}  // namespace
}  // namespace rxsplit
