#pragma once

namespace rxsplit {

/// Raw mode on a terminal for the lifetime of the object; at most one
/// session is active at a time (a second one while the first lives does
/// nothing).
///
/// The terminal's mode is saved, then set to raw: no echo, no line
/// buffering, keys do not raise signals (Ctrl-C arrives as byte 3), no
/// output processing (a line feed does not return the carriage), and a read
/// returns as soon as one byte is there. While the session lives, SIGINT,
/// SIGTERM, SIGHUP and SIGQUIT from outside first call `restoreTerminal`
/// and then take their default action, so the process still ends with the
/// status conventional for the signal; signals the process ignored stay
/// ignored. SIGPIPE is ignored meanwhile, so output that has gone away
/// cannot end the process with the terminal left raw. `restoreTerminal`
/// also runs at exit.
///
/// SIGTSTP (a stop asked from outside), SIGWINCH (the window changed size)
/// and SIGCONT (the process continues after a stop) are only noted by their
/// handlers, which make `wakeFd` readable; the prompt answers them between
/// frames (`takeSignals`, `suspend`, `retake`). A stop asked for and not
/// answered before the session ends is carried out once the terminal is
/// restored.
///
/// On Windows the console's input and output modes and code pages are saved
/// once, then set: input without line input, echo or processed input
/// (Ctrl-C arrives as byte 3), keys as virtual-terminal sequences, resizes
/// as input events; output with virtual-terminal processing; both code
/// pages UTF-8. A Ctrl-C event while the input is raw (Wine's console on a
/// Unix terminal makes one of every typed Ctrl-C, and another program may
/// send one) is put into the input as the Ctrl-C key. Ctrl-Break, closing
/// the window, logoff and shutdown first call `restoreTerminal`, then end
/// the process as they would have. There
/// is no job control: `takeSignals` notes nothing, `wakeFd` is -1 and
/// `suspend` does nothing.
class TerminalSession {
 public:
  /// Starts the session on input `inFd`; the cursor is shown again on
  /// `outFd` when it ends. When `inFd` is no terminal, or its mode cannot be
  /// read or set, nothing is changed and `raw()` is false; the signals are
  /// still covered, since the prompt may have hidden the cursor.
  TerminalSession(int inFd, int outFd);

  /// Ends the session: `restoreTerminal`, then the signal actions found at
  /// the start. A signal arriving meanwhile waits until the terminal is
  /// restored.
  ~TerminalSession();

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  /// Whether the input is a terminal now in raw mode.
  bool raw() const { return raw_; }

  /// Tells the session whether the prompt has hidden the cursor, so that
  /// restoring shows it only when needed.
  void setCursorHidden(bool hidden);

  /// What the signals noted since the last call ask for.
  struct Signals {
    bool stop = false;       // SIGTSTP: stop, through `suspend`
    bool resized = false;    // SIGWINCH
    bool continued = false;  // SIGCONT after a stop the session did not see (SIGSTOP)
  };

  /// Takes the signals noted so far, and empties `wakeFd`.
  Signals takeSignals();

  /// Readable once a signal has been noted; -1 when the session is not the
  /// active one. Polled along with the input.
  int wakeFd() const;

  /// Stops the process as SIGTSTP does by default, with the terminal in the
  /// mode saved at the start and the cursor shown; once the process is
  /// continued, takes raw mode again and hides the cursor if it was hidden.
  /// A process group that job control could not continue (an orphaned one)
  /// is not stopped: the terminal is taken back at once.
  void suspend();

  /// Takes raw mode again and hides the cursor if it was hidden, after the
  /// process was stopped and continued without the session's knowledge: the
  /// shell may have set the terminal's mode meanwhile.
  void retake();

 private:
  bool owner_ = false;
  bool raw_ = false;
};

/// Puts the terminal of the active session back into the mode saved when
/// the session started, and shows the cursor if it is hidden. Does nothing
/// when no session is active or it has already run. Async-signal-safe.
void restoreTerminal();

}  // namespace rxsplit
