#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "terminal/console.h"
#include "terminal/keydecoder.h"
#include "terminal/terminalsession.h"

namespace rxsplit {

/// The Console of a real terminal: keys read from `inFd` in raw mode,
/// frames written to `outFd`. The TerminalSession starts with the first key
/// or frame and ends with the object, restoring the terminal.
class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(int inFd = 0, int outFd = 1) : inFd_(inFd), outFd_(outFd) {}

  /// Reads as many bytes as are there (reading again while they complete no
  /// key) and returns the keys they make. A read that returns 0 or fails
  /// (other than by an interrupting signal), or an input that is no
  /// terminal, is the end of the input: {kEndOfInput} at once and on every
  /// later call. An input in non-blocking mode is waited on, never spun on.
  /// While it waits, SIGTSTP makes it return {kStop}; SIGWINCH {kRedraw};
  /// SIGCONT after a stop the session did not answer takes the terminal
  /// again and returns {kRedraw}. On Windows the input is the console's,
  /// read as UTF-16 and handed on as UTF-8; a resize of its window returns
  /// {kRedraw}; an input that is no console ends at once.
  std::vector<Key> readKeys() override;

  /// One write() of the whole frame (continued only if the terminal takes
  /// part of it; an output in non-blocking mode is waited on). A write to a
  /// terminal that fails ends the input as an unreadable terminal does:
  /// readKeys gives {kEndOfInput} from then on, so that no prompt waits for
  /// a key on a screen that does not show it. A failure to write an output
  /// that is no terminal (on Windows, no console) is ignored.
  void write(std::string_view frame, Cursor after) override;

  /// The width from TIOCGWINSZ on the output, else on the input, else 0; on
  /// Windows the width of the output console's window, else 0.
  std::size_t columns() override;

  /// TerminalSession::suspend.
  void suspend() override;

  /// Starts the session now rather than at the first key or frame.
  void start();

 private:
  int inFd_;
  int outFd_;
  std::optional<TerminalSession> session_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace rxsplit
