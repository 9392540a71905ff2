#pragma once

#include <cstddef>

namespace rxsplit {

/// What the program can tell, as it ends, of the console it runs in.
struct ConsoleAtEnd {
  /// Processes attached to the console, this one included; 0 when there is
  /// no console.
  std::size_t processes = 0;
  /// Whether the console has a window shown on the screen.
  bool windowShown = false;
  /// Whether standard input, output and error are all that console.
  bool streamsAreConsole = false;
};

/// Whether the program keeps its window open until Enter: the console was
/// opened for it alone, as when it is started by a double-click in the file
/// manager, and the operator reads and types in that window. Started from a
/// shell, the shell shares the console; started by another program with its
/// streams redirected, or without a window, nobody is there to press Enter.
bool keepsWindowOpen(const ConsoleAtEnd& console);

/// Called once as the program ends with `status`, after its last line. When
/// `keepsWindowOpen` holds (on Windows; never on POSIX), shows "Press Enter
/// to close this window." and returns once Enter is pressed; Ctrl-C or the
/// window closed meanwhile end the process at once, with `status` as well.
/// Otherwise returns at once.
void holdWindowUntilEnter(int status);

}  // namespace rxsplit
