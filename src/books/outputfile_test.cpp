// OutputFile on every platform: the buffer, the blocks the file receives,
// failed and short writes, and the old file kept until the new one is whole.

#include "books/outputfile.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/refusedcreate.h"
#include "testing/scratchdir.h"
#include "testing/systemtexts.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

/// A write() that passes its blocks on to the real file and remembers them.
struct RecordingWrite {
  std::vector<std::string>* blocks;
  ssize_t operator()(int fd, const void* data, std::size_t size) const {
    blocks->emplace_back(static_cast<const char*>(data), size);
    return ::write(fd, data, size);
  }
};

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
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
    Error created = file.create("out.csv");
    ASSERT_FALSE(created) << created.message();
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
  std::string_view("abcde").copy(at, 5);
  file.added(5);
  EXPECT_EQ(nullptr, file.room(4));
  ASSERT_NE(nullptr, file.room(3));
  ASSERT_FALSE(file.write("fghij"));
  EXPECT_EQ((std::vector<std::string>{"abcdefgh"}), blocks);
  at = file.room(6);
  ASSERT_NE(nullptr, at);
  std::string_view("klm").copy(at, 3);
  file.added(3);
  ASSERT_FALSE(file.finish());
  EXPECT_EQ((std::vector<std::string>{"abcdefgh", "ijklm"}), blocks);
  EXPECT_EQ("abcdefghijklm", readFile("out.csv"));
}

TEST_F(OutputFileTest, FlushWritesWhatTheBufferHolds) {
  std::vector<std::string> blocks;
  OutputFile file(8, RecordingWrite{&blocks});
  ASSERT_FALSE(file.create("out.csv"));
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
  writeFile("out.csv", "an old and much longer content\n");
  OutputFile file;
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("new\n"));
  ASSERT_FALSE(file.finish());
  EXPECT_EQ("new\n", readFile("out.csv"));
}

TEST_F(OutputFileTest, APartlyTakenBlockIsOfferedTheRest) {
  // The file takes two bytes at a time, then (call 5 on) at most one.
  std::vector<std::string> blocks;
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
    std::size_t take = std::min<std::size_t>(size, blocks.size() < 4 ? 2 : 1);
    blocks.emplace_back(static_cast<const char*>(data), take);
    return ::write(fd, data, take);
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("abcdefghij"));
  ASSERT_FALSE(file.finish());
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
    OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
      ++calls;
      if (calls == 2) return ::write(fd, data, 2);  // takes half of the second block
      if (calls == 3) {
        errno = c.errnum;
        return c.errnum == 0 ? 0 : -1;
      }
      return ::write(fd, data, size);
    });
    ASSERT_FALSE(file.create("out.csv"));
    ASSERT_FALSE(file.write("abcdefgh"));  // "abcd" written, "efgh" buffered
    Error err = file.write("ij");
    ASSERT_TRUE(err);
    EXPECT_EQ(c.message, err.message());
    EXPECT_EQ(c.message, file.write("k").message());
    EXPECT_EQ(c.message, file.flush().message());
    EXPECT_EQ(c.message, file.finish().message());
    EXPECT_EQ(3, calls);
    EXPECT_EQ("old\n", readFile("out.csv"));
    EXPECT_EQ(std::set<std::string>{"out.csv"}, entries("."));
  }
}

TEST_F(OutputFileTest, WriteThatTakesNothingIsAShortWrite) {
  OutputFile file(4, [](int, const void*, std::size_t) -> ssize_t { return 0; });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("ab"));
  EXPECT_EQ("short write", file.finish().message());
}

TEST_F(OutputFileTest, InterruptedWritesAreRetried) {
  int interruptions = 0;
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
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

TEST_F(OutputFileTest, CreateFailureNamesTheFileAndLeavesItAlone) {
  std::filesystem::create_directory("taken.csv");
  writeFile("taken.csv/inside", "kept");
  writeFile("linked.csv", "old\n");
  std::filesystem::create_hard_link("linked.csv", "other-name.csv");
  struct Case {
    std::string name;
    std::string message;
  };
  // The reasons are the system's own words: a row per platform.
  const Case cases[] = {
      {"taken.csv", "open taken.csv: " + directoryInTheWayReason()},
      {"missing/out.csv", "open missing/out.csv: " + missingPathReason()},
      {"", "open : " + missingPathReason()},
      // It cannot be replaced as one unit.
      {"linked.csv", "linked.csv cannot be replaced safely: it has other hard links"},
  };
  for (const Case& c : cases) expectCreateRefused(c.name, c.message);
  EXPECT_TRUE(std::filesystem::is_directory("taken.csv"));
  EXPECT_EQ("kept", readFile("taken.csv/inside"));
  EXPECT_EQ("old\n", readFile("other-name.csv"));
  EXPECT_EQ((std::set<std::string>{"linked.csv", "other-name.csv", "taken.csv"}), entries("."));
}

TEST_F(OutputFileTest, AbandonedFileLeavesTheOldOne) {
  writeFile("out.csv", "old\n");
  {
    OutputFile file(4);
    ASSERT_FALSE(file.create("out.csv"));
    ASSERT_FALSE(file.write("abcdef"));
  }
  EXPECT_EQ("old\n", readFile("out.csv"));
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
  for (const char* old : {"old\n", static_cast<const char*>(nullptr)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.failingBlock) + (old ? " over an old file" : " new file"));
      std::filesystem::remove("out.csv");
      if (old != nullptr) writeFile("out.csv", old);
      int calls = 0;
      OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls == c.failingBlock) {
          errno = ENOSPC;
          return -1;
        }
        return ::write(fd, data, size);
      });
      ASSERT_FALSE(file.create("out.csv"));
      Error err;
      for (const std::string& w : c.writes) {
        if (!err) err = file.write(w);
      }
      if (!err) err = file.finish();
      EXPECT_EQ(c.error, err.message());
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

TEST_F(OutputFileTest, AStoppedSetEndsTheWritingOfEachFileAtItsNextBlock) {
  writeFile("a.csv", "old a\n");
  OutputSet set;
  ASSERT_FALSE(set.prepare({"a.csv", "b.csv"}));
  OutputFile a(4);
  OutputFile b(4);
  ASSERT_FALSE(a.create("a.csv", &set));
  ASSERT_FALSE(b.create("b.csv", &set));
  ASSERT_FALSE(a.write("abcd"));
  set.stop();
  // Bytes that fit in the buffer are taken; the next block is not.
  EXPECT_FALSE(b.write("ab"));
  EXPECT_EQ(OutputSet::kStoppedText, a.write("e").message());
  EXPECT_EQ(OutputSet::kStoppedText, b.finish().message());
  EXPECT_EQ("old a\n", readFile("a.csv"));
  EXPECT_EQ(std::set<std::string>{"a.csv"}, entries("."));
}

}  // namespace
}  // namespace rxsplit
