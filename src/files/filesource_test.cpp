#include "files/filesource.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rxsplit
