#include "terminal/terminalconsole.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "testing/eventually.h"

namespace rxsplit {
namespace {

/// Whether thread `thread` of this process is blocked in poll(), as the
/// console is while it waits for a key or a signal.
bool waitsInPoll(pid_t thread) {
  std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  if (!(call >> number)) return false;  // "running"
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// A pseudo-terminal pair: the test types on `master`, the console uses `slave`.
class TerminalConsolePtyTest : public testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    // The slave can be opened only after grantpt and unlockpt.
    ASSERT_EQ(0, grantpt(master_));
    ASSERT_EQ(0, unlockpt(master_));
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(0, tcgetattr(slave_, &original_));
  }

  void TearDown() override {
    // A descriptor is still -1 if SetUp failed early, and master_ is -1 again once a test has
    // closed it.
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(master_, bytes.data(), bytes.size()));
  }

  // What the console wrote so far, read until `expected` has been seen.
  std::string readScreenUntil(std::string_view expected) {
    // The result also holds whatever came before `expected` or in the same read, so comparing it
    // exactly shows that nothing else was written. The fixture keeps the slave open, so text that
    // never comes blocks here instead of ending the loop.
    std::string screen;
    char buffer[256];
    while (screen.find(expected) == std::string::npos) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      screen.append(buffer, static_cast<std::size_t>(n));
    }
    return screen;
  }

  // The bytes typed that the console has not read yet.
  int unread() {
    int count = -1;
    EXPECT_EQ(0, ioctl(slave_, FIONREAD, &count));
    return count;
  }

  bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

TEST_F(TerminalConsolePtyTest, RawWhileInUseRestoredAfter) {
  {
    // The inner block destroys the console, and so restores the mode, before the mode is read
    // again below.
    TerminalConsole console(slave_, slave_);
    console.start();
    type("y");
    EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kCharacter, "y"})}, console.readKeys());
    termios now{};
    ASSERT_EQ(0, tcgetattr(slave_, &now));
    // Without ICANON a key need not wait for Enter, and without ISIG Ctrl-C arrives as a byte.
    EXPECT_EQ(0u, now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_EQ(0u, now.c_iflag & (ICRNL | IXON));
    // Without OPOST a line feed is not given a carriage return, so frames carry "\r\n" themselves.
    EXPECT_EQ(0u, now.c_oflag & OPOST);
    // A read returns as soon as one byte is there.
    EXPECT_EQ(1, now.c_cc[VMIN]);
  }
  termios after{};
  ASSERT_EQ(0, tcgetattr(slave_, &after));
  EXPECT_TRUE(sameMode(original_, after));
}

TEST_F(TerminalConsolePtyTest, KeysOfOneReadComeTogether) {
  TerminalConsole console(slave_, slave_);
  console.start();  // typed in line mode, Ctrl-C would flush the line
  type("a\x1b[D\x03\r");
  const std::vector<Key> keys{
      {KeyKind::kCharacter, "a"},
      {KeyKind::kLeft, {}},
      {KeyKind::kInterrupt, {}},  // not a signal in raw mode
      {KeyKind::kEnter, {}},      // CR is not turned into LF
  };
  EXPECT_EQ(keys, console.readKeys());
}

TEST_F(TerminalConsolePtyTest, AKeyCutBetweenReadsIsWaitedFor) {
  TerminalConsole console(slave_, slave_);
  console.start();
  std::thread typist([this] {
    type("\x1b[");
    // Once the console has read these, the rest comes in a later read.
    EXPECT_TRUE(eventually([this] { return unread() == 0; }));
    type("Bj");
  });
  const std::vector<Key> keys = console.readKeys();
  typist.join();
  EXPECT_EQ((std::vector<Key>{{KeyKind::kDown, {}}, {KeyKind::kCharacter, "j"}}), keys);
}

TEST_F(TerminalConsolePtyTest, KeysTypedBeforeTheSessionAreKept) {
  // Typed in line mode without an Enter: entering raw mode must not discard input that is already
  // waiting.
  type("y");
  TerminalConsole console(slave_, slave_);
  EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kCharacter, "y"})}, console.readKeys());
}

TEST_F(TerminalConsolePtyTest, ATerminalThatGoesAwayEndsTheInput) {
  TerminalConsole console(slave_, slave_);
  console.start();
  type("k");
  EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kCharacter, "k"})}, console.readKeys());
  // Closing the only master hangs up the slave. The second call below checks that the end is
  // remembered.
  close(master_);
  master_ = -1;
  const std::vector<Key> ended{Key{KeyKind::kEndOfInput, {}}};
  EXPECT_EQ(ended, console.readKeys());
  EXPECT_EQ(ended, console.readKeys());
}

TEST_F(TerminalConsolePtyTest, NonBlockingInputIsWaitedOn) {
  ASSERT_EQ(0, fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK));
  TerminalConsole console(slave_, slave_);
  const pid_t reader = gettid();
  std::thread typist([this, reader] {
    EXPECT_TRUE(eventually([reader] { return waitsInPoll(reader); }));
    type("j");
  });
  const std::vector<Key> keys = console.readKeys();
  typist.join();
  EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kCharacter, "j"})}, keys);
}

TEST_F(TerminalConsolePtyTest, FramesReachTheScreenWhole) {
  TerminalConsole console(slave_, slave_);
  // The only "\r\n" stands at the end, so the reader stops with the whole frame. Output processing
  // left on would show as an extra carriage return.
  const std::string frame = "\x1b[?25l\x1b[2K\rline\r\n";
  console.write(frame, Console::Cursor::kHidden);
  EXPECT_EQ(frame, readScreenUntil("\r\n"));
}

TEST_F(TerminalConsolePtyTest, ColumnsFollowTheWindowSize) {
  TerminalConsole console(slave_, slave_);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 37;
  // Both ends share one window size, so setting it at the master changes what the slave reports.
  // The second size checks that the width is asked for anew each time.
  ASSERT_EQ(0, ioctl(master_, TIOCSWINSZ, &size));
  EXPECT_EQ(37u, console.columns());
  size.ws_col = 120;
  ASSERT_EQ(0, ioctl(master_, TIOCSWINSZ, &size));
  EXPECT_EQ(120u, console.columns());
}

// A signal from outside, while a prompt waits for a key, restores the mode
// and the cursor and still ends the process by that signal.
class TerminalConsoleSignalTest : public TerminalConsolePtyTest,
                                  public testing::WithParamInterface<int> {};

TEST_P(TerminalConsoleSignalTest, RestoresTheTerminalAndEndsTheProcess) {
  const int signal = GetParam();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    TerminalConsole console(slave_, slave_);
    console.write("\x1b[?25lready\r\n", Console::Cursor::kHidden);
    console.readKeys();
    _exit(3);
  }
  const std::string before = readScreenUntil("ready\r\n");
  EXPECT_EQ("\x1b[?25lready\r\n", before);
  kill(child, signal);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(signal, WTERMSIG(status));
  }
  EXPECT_EQ("\x1b[?25h", readScreenUntil("\x1b[?25h"));
  termios after{};
  ASSERT_EQ(0, tcgetattr(slave_, &after));
  EXPECT_TRUE(sameMode(original_, after));
}

INSTANTIATE_TEST_SUITE_P(TerminalConsolePtyTest, TerminalConsoleSignalTest,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(TerminalConsolePtyTest, ResizesAndContinuesComeAsRedraws) {
  const std::vector<Key> redraw{Key{KeyKind::kRedraw, {}}};
  TerminalConsole console(slave_, slave_);
  console.start();
  // A signal before the read, and one while it waits.
  kill(getpid(), SIGWINCH);
  EXPECT_EQ(redraw, console.readKeys());
  const pid_t reader = gettid();
  std::thread resizer([reader] {
    EXPECT_TRUE(eventually([reader] { return waitsInPoll(reader); }));
    kill(getpid(), SIGWINCH);
  });
  EXPECT_EQ(redraw, console.readKeys());
  resizer.join();

  // Continued after a stop it did not see, it takes raw mode again: the
  // shell may have set the terminal's mode meanwhile.
  ASSERT_EQ(0, tcsetattr(slave_, TCSANOW, &original_));
  kill(getpid(), SIGCONT);
  EXPECT_EQ(redraw, console.readKeys());
  termios now{};
  ASSERT_EQ(0, tcgetattr(slave_, &now));
  EXPECT_EQ(0u, now.c_lflag & (ECHO | ICANON));

  type("k");
  EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kCharacter, "k"})}, console.readKeys());
}

// The child runs in a process group of its own, as under a job-control
// shell, so that SIGTSTP stops it.
TEST_F(TerminalConsolePtyTest, AStopGivesTheTerminalBackUntilTheProgramContinues) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    // Stays 3 unless kStop, the return from suspend and the Ctrl-C key all come in turn.
    int code = 3;
    {
      // The inner block is needed because _exit runs no destructors, and the console's is what
      // restores the terminal.
      TerminalConsole console(slave_, slave_);
      console.write("\x1b[?25lready\r\n", Console::Cursor::kHidden);
      if (console.readKeys() == std::vector<Key>{Key{KeyKind::kStop, {}}}) {
        console.suspend();
        console.write("back\r\n", Console::Cursor::kHidden);
        if (console.readKeys().front().kind == KeyKind::kInterrupt) code = 0;
      }
    }
    _exit(code);
  }
  readScreenUntil("ready\r\n");
  kill(child, SIGTSTP);
  int status = 0;
  // WUNTRACED makes waitpid report a child that has stopped, not only one that has ended.
  ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(SIGTSTP, WSTOPSIG(status));
  EXPECT_EQ("\x1b[?25h", readScreenUntil("\x1b[?25h"));
  termios stopped{};
  ASSERT_EQ(0, tcgetattr(slave_, &stopped));
  EXPECT_TRUE(sameMode(original_, stopped));

  kill(child, SIGCONT);
  // The child's second frame holds no hide sequence, so the one expected here comes from the
  // console taking the terminal again.
  EXPECT_EQ("\x1b[?25lback\r\n", readScreenUntil("back\r\n"));
  termios continued{};
  ASSERT_EQ(0, tcgetattr(slave_, &continued));
  EXPECT_EQ(0u, continued.c_lflag & (ECHO | ICANON | ISIG));
  // With ISIG off this reaches the child as a key and lets it exit with 0; as a signal it would
  // fail WIFEXITED.
  type("\x03");
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  termios after{};
  ASSERT_EQ(0, tcgetattr(slave_, &after));
  EXPECT_TRUE(sameMode(original_, after));
}

TEST_F(TerminalConsolePtyTest, AStopNotAnsweredByAPromptComesOnceTheTerminalIsRestored) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    {
      TerminalConsole console(slave_, slave_);
      console.write("\x1b[?25lready\r\n", Console::Cursor::kHidden);
      kill(getpid(), SIGTSTP);  // noted, and no key is read after it
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
  ASSERT_TRUE(WIFSTOPPED(status));
  // The order matters: the frame, then the cursor shown again, all before the stop is reported.
  EXPECT_EQ("\x1b[?25lready\r\n\x1b[?25h", readScreenUntil("\x1b[?25h"));
  termios stopped{};
  ASSERT_EQ(0, tcgetattr(slave_, &stopped));
  EXPECT_TRUE(sameMode(original_, stopped));
  // The child goes on from the stop and must still reach its normal exit.
  kill(child, SIGCONT);
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TerminalConsolePtyTest, AFrameThatATerminalCannotShowEndsTheInput) {
  // The frames go to a terminal of their own that has gone away: a write
  // fails with EIO.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  const int out = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(out, 0);
  close(master);
  type("y");  // the key a prompt that went on would read
  {
    TerminalConsole console(slave_, out);
    console.write("frame", Console::Cursor::kShown);
    const std::vector<Key> ended{Key{KeyKind::kEndOfInput, {}}};
    EXPECT_EQ(ended, console.readKeys());
    EXPECT_EQ(ended, console.readKeys());
  }
  close(out);
}

TEST_F(TerminalConsolePtyTest, AFrameThatGoesNowhereButToATerminalIsLetBe) {
  int out[2];
  ASSERT_EQ(0, pipe(out));
  close(out[0]);  // rxsplit | true: a write fails with EPIPE
  type("y");
  {
    TerminalConsole console(slave_, out[1]);
    console.write("frame", Console::Cursor::kShown);
    EXPECT_EQ(std::vector<Key>{(Key{KeyKind::kCharacter, "y"})}, console.readKeys());
  }
  close(out[1]);
}

TEST(TerminalConsoleTest, InputThatIsNoTerminalEndsAtOnce) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));  // the write end stays open: a read would block
  int out[2];
  ASSERT_EQ(0, pipe(out));
  {
    // Raw mode cannot be set on a pipe, so start marks the input as ended and readKeys returns
    // without waiting on it.
    TerminalConsole console(fds[0], out[1]);
    const std::vector<Key> ended{Key{KeyKind::kEndOfInput, {}}};
    EXPECT_EQ(ended, console.readKeys());
    EXPECT_EQ(ended, console.readKeys());
    // An ended input does not stop output: the frame is still written.
    console.write("frame", Console::Cursor::kShown);
    EXPECT_EQ(0u, console.columns());
  }
  char buffer[16] = {};
  // Exactly five bytes, read after the console is gone: no cursor sequence was added. The zeroed
  // buffer ends the text for the comparison below.
  EXPECT_EQ(5, ::read(out[0], buffer, sizeof buffer));
  EXPECT_STREQ("frame", buffer);
  for (const int fd : {fds[0], fds[1], out[0], out[1]}) close(fd);
}

}  // namespace
}  // namespace rxsplit
