#include "files/outputfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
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

TEST_F(OutputFileTest, ShortWriteKeepsWhatTheFileTookAndStopsWriting) {
  int calls = 0;
  OutputFile file(4, [&](int fd, const void* data, std::size_t size) -> ssize_t {
    ++calls;
    if (calls == 2) return ::write(fd, data, 2);  // takes half of the second block
    return ::write(fd, data, size);
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("abcdefgh"));  // "abcd" written, "efgh" buffered
  Error err = file.write("ij");
  ASSERT_TRUE(err);
  EXPECT_EQ("short write", err.message());
  EXPECT_EQ("short write", file.write("k").message());
  EXPECT_EQ("short write", file.flush().message());
  EXPECT_EQ("short write", file.finish().message());
  EXPECT_EQ(2, calls);
  EXPECT_EQ("abcdef", readFile("out.csv"));
}

TEST_F(OutputFileTest, WriteThatTakesNothingIsAShortWrite) {
  OutputFile file(4, [](int, const void*, std::size_t) -> ssize_t { return 0; });
  ASSERT_FALSE(file.create("out.csv"));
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

TEST_F(OutputFileTest, FailedCloseIsTheResultOfFinish) {
  // The double closes the descriptor behind the file's back, so the file's
  // own close fails.
  OutputFile file(4, [](int fd, const void* data, std::size_t size) {
    ssize_t n = ::write(fd, data, size);
    ::close(fd);
    return n;
  });
  ASSERT_FALSE(file.create("out.csv"));
  ASSERT_FALSE(file.write("ab"));
  Error err = file.finish();
  ASSERT_TRUE(err);
  EXPECT_EQ("close out.csv: Bad file descriptor", err.message());
  EXPECT_EQ("ab", readFile("out.csv"));
}

TEST_F(OutputFileTest, AbandonedFileGetsNothingMore) {
  {
    OutputFile file(4);
    ASSERT_FALSE(file.create("out.csv"));
    ASSERT_FALSE(file.write("abcdef"));
  }
  EXPECT_EQ("abcd", readFile("out.csv"));
}

}  // namespace
}  // namespace rxsplit
