#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "screen.h"

namespace rxsplit::e2e {

using std::chrono::milliseconds;

/// Long enough for a slow, sanitized build; tests poll, so a passing test never waits this long.
inline constexpr milliseconds kPatience{10000};

/// How a child process ended.
struct ExitStatus {
  bool finished = false;  ///< false when it was still running at the deadline
  bool exited = false;    ///< ended through exit(), with `code`
  int code = 0;
  int signal = 0;         ///< the signal that ended it, when not `exited`
  double cpuSeconds = 0;  ///< user and system time it used

  bool exitedWith(int status) const { return finished && exited && code == status; }
  /// Ended by `sig` itself, or by exit with the shell's status for it (128 + sig).
  bool endedBySignal(int sig) const {
    return finished && ((!exited && signal == sig) || (exited && code == 128 + sig));
  }
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

struct TerminalSize {
  int rows = 24;
  int cols = 80;
};

/// rxsplit running in `directory` on a fresh pseudo-terminal: standard input
/// and output on the terminal, standard error on a pipe of its own. The test
/// types into the terminal and reads what the program draws into a Screen.
/// The harness keeps a descriptor of the terminal's slave side, so the
/// terminal's mode can be read while the program runs and after it ended.
/// A run still going when the object dies is killed.
class TerminalRun {
 public:
  struct Options {
    TerminalSize size;
    /// false: the terminal is standard input and output but not the
    /// process's controlling terminal, so closing it sends no SIGHUP.
    bool controllingTerminal = true;
    /// true: rxsplit runs as a job-control shell runs a command, in a
    /// process group of its own in the terminal's foreground, under a parent
    /// that stays in the session; so a stop signal stops it (the process
    /// group of a session leader with no such parent is orphaned, and the
    /// system discards stop signals sent to it). The parent ends as the job
    /// ended. Needs `controllingTerminal`.
    bool jobControl = false;
  };
  /// What else the program meets besides its terminal.
  struct Surroundings {
    /// A file size limit (RLIMIT_FSIZE) for the program, with SIGXFSZ at
    /// its default action (the program ignores it itself): a write beyond
    /// it fails with EFBIG, a full disk that needs no mount.
    std::optional<rlim_t> fileSizeLimit;
    /// Standard output on a pipe whose reading end is already closed, as in
    /// `rxsplit | true`; the terminal stays standard input.
    bool standardOutputClosed = false;
    /// The user and group the program runs as, with no supplementary
    /// groups (the test must be root to give them); unset: the test's own.
    /// That user runs a copy of the program from the temporary directory,
    /// since the checkout may lie in a folder only its owner can enter.
    struct User {
      uid_t uid;
      gid_t gid;
    };
    std::optional<User> user;
    /// An address space limit (RLIMIT_AS) for the program: memory beyond it
    /// is refused, so out of memory needs no large machine.
    std::optional<rlim_t> addressSpaceLimit;
  };

  TerminalRun(const std::string& directory, Options options, Surroundings surroundings);
  TerminalRun(const std::string& directory, Options options)
      : TerminalRun(directory, options, Surroundings{}) {}
  TerminalRun(const std::string& directory, Surroundings surroundings)
      : TerminalRun(directory, Options{}, surroundings) {}
  explicit TerminalRun(const std::string& directory) : TerminalRun(directory, Options{}) {}
  /// Why `user` could not run the program in `directory` ("" when it can):
  /// a folder on the way that user may not enter.
  static std::string whyUserCannotRun(const Surroundings::User& user, const std::string& directory);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  /// Sends `keys` to the program as the terminal would, in one write.
  void type(std::string_view keys);
  /// Reads output until `condition` holds for the screen; false when `timeout` passes first
  /// or the program ends without it.
  bool waitFor(const std::function<bool(const Screen&)>& condition,
               milliseconds timeout = kPatience);
  /// waitFor one screen line (a logical line, wrapped rows joined) equal to `line`.
  bool waitForLine(std::string_view line, milliseconds timeout = kPatience);
  /// Waits until the terminal is in raw mode (no ICANON): the prompt is reading keys.
  bool waitForRawMode(milliseconds timeout = kPatience);
  /// Waits until the program has read every key typed (the terminal holds
  /// none), reading its output meanwhile: keys typed after come in a later read.
  bool waitForKeysRead(milliseconds timeout = kPatience);
  /// Waits for the process to end, reading all it writes meanwhile.
  ExitStatus waitExit(milliseconds timeout = kPatience);

  /// Sends `sig` to rxsplit (under job control, to the job, not its parent).
  void sendSignal(int sig);
  /// Waits until rxsplit is stopped (`stopped`) or running again, reading its output meanwhile.
  bool waitForStopped(bool stopped, milliseconds timeout = kPatience);
  /// The window becomes `size`: the screen model follows as `rewrap` says,
  /// and rxsplit is told (SIGWINCH). Output not yet read is first laid out at the old size.
  void resize(TerminalSize size, Rewrap rewrap);
  /// rxsplit's process id (under job control, the job's, not its parent's).
  pid_t pid() const { return jobPid_; }
  /// Closes the terminal's master side: for the program, the terminal goes away.
  /// The harness's own slave descriptor is closed first so nothing holds the terminal.
  void closeTerminal();

  const Screen& screen() const { return screen_; }
  /// Every byte the program wrote to the terminal, as written.
  const std::string& output() const { return output_; }
  /// What the program wrote to standard error so far.
  const std::string& errors() const { return errors_; }
  /// The terminal's mode before the program started.
  const termios& initialMode() const { return initialMode_; }
  /// The terminal's mode now (after the program ended, as it left it); empty once the terminal is
  /// closed.
  std::optional<termios> currentMode() const;

  /// Screen, raw output and standard error, for failure messages.
  std::string describe() const;

 private:
  /// Waits up to `timeout` for output or the end of the process; false on timeout.
  bool pump(milliseconds timeout);
  void readAvailable();
  void reap(bool wait);

  Screen screen_;
  pid_t pid_ = -1;
  pid_t jobPid_ = -1;  // rxsplit itself: pid_, or its child under job control
  int pidfd_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int errPipe_ = -1;
  termios initialMode_{};
  std::string output_;
  std::string errors_;
  std::optional<ExitStatus> status_;
  std::optional<termios> modeAtExit_;
};

/// The result of a run that had no terminal at all.
struct PlainRun {
  ExitStatus status;
  std::string out;
  std::string err;
};

/// Runs rxsplit in `directory` with standard input from /dev/null and
/// standard output and error on pipes.
PlainRun runWithoutTerminal(const std::string& directory, milliseconds timeout = kPatience);

}  // namespace rxsplit::e2e
