#include "books/filemetadata_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/scratchdir.h"
#include "testing/workingfiles.h"

namespace rxsplit {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

/// The standard output of the shell command `command`, or "failed: STATUS".
std::string shell(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return "failed: popen";
  std::string out;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0) return "failed: " + std::to_string(status);
  return out;
}

/// The ACL of `name` as getfacl shows it, without the header that names the file.
std::string acl(const std::string& name) { return shell("getfacl --omit-header " + name); }

class FileMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }

  /// Copies from "old.csv" to "new.csv" (made if missing) with the given name.
  Error copy() {
    int from = ::open("old.csv", O_RDONLY | O_CLOEXEC);
    int to = ::open("new.csv", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    Error err = copyFileMetadata(from, to, "CentralSales.csv");
    ::close(from);
    ::close(to);
    return err;
  }

  ScratchDir scratch_;
};

TEST_F(FileMetadataTest, OwnerGroupAndModeAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  const mode_t modes[] = {0600, 0640, 0660, 0644, 0400, 0, 02660, 04755, 01644, 06770};
  for (mode_t mode : modes) {
    SCOPED_TRACE(std::to_string(mode));
    writeFile("old.csv", "old");
    ASSERT_EQ(0, ::chown("old.csv", 2002, 3000));
    ASSERT_EQ(0, ::chmod("old.csv", mode));
    ::unlink("new.csv");
    ASSERT_FALSE(copy());
    struct stat st {};
    ASSERT_EQ(0, ::stat("new.csv", &st));
    EXPECT_EQ(2002u, st.st_uid);
    EXPECT_EQ(3000u, st.st_gid);
    EXPECT_EQ(mode, st.st_mode & 07777);
  }
}

// A member of the file's group who is not its owner may give the new file
// the group, not the owner: it gets the group, stays the user's, and the
// run goes on.
TEST_F(FileMetadataTest, AGroupMemberGivesTheGroupAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "playing a group member who is not root needs root";
  writeFile("old.csv", "old");
  ASSERT_EQ(0, ::chown("old.csv", 2002, 3000));
  ASSERT_EQ(0, ::chmod("old.csv", 0660));
  ASSERT_EQ(0, ::chmod(".", 0777));
  pid_t child = ::fork();
  if (child == 0) {
    const gid_t groups[] = {3000};
    if (::setgroups(1, groups) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(2);
    }
    ::_exit(copy() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status));
  struct stat st {};
  ASSERT_EQ(0, ::stat("new.csv", &st));
  EXPECT_EQ(kNobody, st.st_uid);
  EXPECT_EQ(3000u, st.st_gid);
  EXPECT_EQ(0660u, st.st_mode & 07777);
}

TEST_F(FileMetadataTest, TheAclIsKeptWithItsMask) {
  writeFile("old.csv", "old");
  writeFile("new.csv", "");
  ASSERT_EQ(0, ::chmod("old.csv", 0600));
  // A named user who may write, held to reading by the mask.
  if (shell("setfacl -m u:65534:rw,m::r old.csv").rfind("failed", 0) == 0) {
    GTEST_SKIP() << "no setfacl (package acl), or no ACLs on this file system";
  }
  const std::string expected = acl("old.csv");
  ASSERT_NE(std::string::npos, expected.find("user:nobody:rw-\t#effective:r--")) << expected;
  ASSERT_FALSE(copy());
  EXPECT_EQ(expected, acl("new.csv"));
  struct stat st {};
  ASSERT_EQ(0, ::stat("new.csv", &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// A file made in a folder with a default ACL inherits it; the old file,
// made before the folder had one, grants nothing of it.
TEST_F(FileMetadataTest, AnInheritedAclTheOldFileLacksIsRemoved) {
  writeFile("old.csv", "old");
  ASSERT_EQ(0, ::chmod("old.csv", 0640));
  if (shell("setfacl -d -m u:65534:rw .").rfind("failed", 0) == 0) {
    GTEST_SKIP() << "no setfacl (package acl), or no ACLs on this file system";
  }
  writeFile("new.csv", "");
  ASSERT_NE(std::string::npos, acl("new.csv").find("user:nobody:rw-"));
  ASSERT_FALSE(copy());
  EXPECT_EQ(acl("old.csv"), acl("new.csv"));
  EXPECT_EQ(std::string::npos, acl("new.csv").find("nobody"));
}

TEST_F(FileMetadataTest, ExtendedAttributesAreKept) {
  writeFile("old.csv", "old");
  writeFile("new.csv", "");
  const std::string binary("a\0b\xff", 4);
  if (::setxattr("old.csv", "user.note", "for the books", 13, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on this file system: " << std::strerror(errno);
  }
  ASSERT_EQ(0, ::setxattr("old.csv", "user.binary", binary.data(), binary.size(), 0));
  ASSERT_EQ(0, ::setxattr("old.csv", "user.empty", "", 0, 0));
  // One the new file has with another value is given the old one.
  ASSERT_EQ(0, ::setxattr("new.csv", "user.note", "stale", 5, 0));
  ASSERT_FALSE(copy());
  char value[64];
  ssize_t size = ::getxattr("new.csv", "user.note", value, sizeof value);
  EXPECT_EQ("for the books", std::string(value, size > 0 ? size : 0));
  size = ::getxattr("new.csv", "user.binary", value, sizeof value);
  EXPECT_EQ(binary, std::string(value, size > 0 ? size : 0));
  EXPECT_EQ(0, ::getxattr("new.csv", "user.empty", value, sizeof value));
}

TEST_F(FileMetadataTest, AnAttributeThatCannotBeKeptIsAFailure) {
  writeFile("old.csv", "old");
  if (::setxattr("old.csv", "user.note", "x", 1, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on this file system";
  }
  // A pipe takes no user attributes.
  int channel[2];
  ASSERT_EQ(0, ::pipe(channel));
  int from = ::open("old.csv", O_RDONLY | O_CLOEXEC);
  Error err = copyFileMetadata(from, channel[1], "CentralSales.csv");
  ::close(from);
  ::close(channel[0]);
  ::close(channel[1]);
  ASSERT_TRUE(err);
  EXPECT_EQ("keep the attributes of CentralSales.csv: Operation not permitted", err.message());
}

}  // namespace
}  // namespace rxsplit
