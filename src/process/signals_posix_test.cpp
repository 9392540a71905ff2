#include "process/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

/// How a child process ends that writes 8 bytes under a file-size limit of
/// 4, with the signal ignored or not: "exit N" or "signal N"; N of an exit is
/// the errno of the failed write (0 when it did not fail).
std::string writePastTheLimitInChild(bool ignored) {
  pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit fourBytes{4, 4};
    if (::setrlimit(RLIMIT_FSIZE, &fourBytes) != 0) ::_exit(100);
    if (ignored) ignoreFileSizeLimitSignal();
    int fd = ::open("limited", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) ::_exit(101);
    // The first write stops at the limit; the next one is past it.
    if (::write(fd, "abcdefgh", 8) != 4) ::_exit(102);
    ::_exit(::write(fd, "efgh", 4) < 0 ? errno : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(Signals, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.entered());
  EXPECT_EQ("signal " + std::to_string(SIGXFSZ), writePastTheLimitInChild(false));
  EXPECT_EQ("exit " + std::to_string(EFBIG), writePastTheLimitInChild(true));
}

}  // namespace
}  // namespace rxsplit
