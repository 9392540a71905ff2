#include "files/filesource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

TEST(FileSource, OpenAndReadFailures) {
  FileSource missing;
  EXPECT_EQ("open /nonexistent/March.csv: No such file or directory",
            missing.open("/nonexistent/March.csv").message());

  // A directory opens for reading but cannot be read.
  FileSource directory;
  ASSERT_FALSE(directory.open("/"));
  char byte = 0;
  std::size_t got = 1;
  EXPECT_EQ("read /: Is a directory", directory.read(&byte, 1, &got).message());
  EXPECT_EQ(0u, got);
}

/// Reads `source` to its end in blocks of 4 bytes, calling `between` after
/// the first block.
void readAll(FileSource& source, const std::function<void()>& between) {
  char block[4];
  std::size_t got = 0;
  bool first = true;
  do {
    ASSERT_FALSE(source.read(block, sizeof block, &got));
    if (first) between();
    first = false;
  } while (got > 0);
}

TEST(FileSource, AFileThatChangesWhileItIsReadIsSeen) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.enter());
  struct Case {
    const char* what;
    std::function<void()> change;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"grown", [] { std::ofstream("March.csv", std::ios::app) << "more\n"; }, true},
      {"cut", [] { std::filesystem::resize_file("March.csv", 3); }, true},
      {"rewritten at the same size",
       [] {
         std::ofstream("March.csv") << "0123456789\n";
         timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ::utimensat(AT_FDCWD, "March.csv", times, 0);
       },
       true},
      // The modification time put back, as by `touch -r`: the status change
      // time still tells.
      {"rewritten at the same size, its modification time put back",
       [] {
         struct stat before {};
         ::stat("March.csv", &before);
         struct stat after {};
         do {  // until the file system's clock has moved on since the open
           std::fstream file("March.csv", std::ios::in | std::ios::out);
           file << "0123";
           file.close();
           const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
           ::utimensat(AT_FDCWD, "March.csv", times, 0);
           ::stat("March.csv", &after);
         } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                  after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
       },
       true},
      // Another report under the name: what was read is not what it holds.
      {"renamed over",
       [] {
         std::ofstream("other.csv") << "abcdefghij\n";
         std::filesystem::rename("other.csv", "March.csv");
       },
       true},
      {"removed", [] { std::filesystem::remove("March.csv"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("March.csv") << "abcdefghij\n";
    FileSource source;
    ASSERT_FALSE(source.open("March.csv"));
    readAll(source, c.change);
    EXPECT_EQ(c.changed, source.changedWhileRead());
  }

  // Growth after the end was read, before the check, counts too.
  std::ofstream("March.csv") << "abcdefghij\n";
  FileSource source;
  ASSERT_FALSE(source.open("March.csv"));
  readAll(source, [] {});
  std::ofstream("March.csv", std::ios::app) << "late\n";
  EXPECT_TRUE(source.changedWhileRead());
}

TEST(FileSource, WhatHasNoSizeNeverCountsAsChanged) {
  FileSource source;
  ASSERT_FALSE(source.open("/dev/null"));
  char byte = 0;
  std::size_t got = 1;
  ASSERT_FALSE(source.read(&byte, 1, &got));
  EXPECT_EQ(0u, got);
  EXPECT_FALSE(source.changedWhileRead());
}

}  // namespace
}  // namespace rxsplit
