#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "terminal/escapes.h"
#include "terminal/terminalsession.h"

namespace rxsplit {

namespace {

// Shared with the console's control handler, which Windows runs on a thread
// of its own; whoever takes gActive first restores.
std::atomic<bool> gActive{false};
std::atomic<bool> gCursorHidden{false};
bool gRaw = false;
bool gOutputSet = false;
HANDLE gIn = INVALID_HANDLE_VALUE;
HANDLE gOut = INVALID_HANDLE_VALUE;
DWORD gSavedInMode = 0;
DWORD gSavedOutMode = 0;
UINT gSavedInCodePage = 0;
UINT gSavedOutCodePage = 0;

// Ctrl-Break, a closed window, a logoff or shutdown, or Ctrl-C sent by
// another program: restore, then let the next handler (in the end the
// system's, which ends the process) act as it would have.
BOOL WINAPI onControlEvent(DWORD) {
  restoreTerminal();
  return FALSE;
}

void restoreAtExit() { restoreTerminal(); }

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

void restoreTerminal() {
  if (!gActive.exchange(false)) return;
  // The cursor is shown while the output still takes control sequences.
  if (gCursorHidden.exchange(false)) {
    DWORD written = 0;
    WriteFile(gOut, kCursorShow.data(), static_cast<DWORD>(kCursorShow.size()), &written, nullptr);
  }
  if (gRaw) {
    gRaw = false;
    SetConsoleMode(gIn, gSavedInMode);
    SetConsoleCP(gSavedInCodePage);
  }
  if (gOutputSet) {
    gOutputSet = false;
    SetConsoleMode(gOut, gSavedOutMode);
    SetConsoleOutputCP(gSavedOutCodePage);
  }
}

TerminalSession::TerminalSession(int inFd, int outFd) {
  if (gActive) return;
  owner_ = true;
  static const bool registered = std::atexit(restoreAtExit) == 0;
  (void)registered;

  gIn = handleOf(inFd);
  gOut = handleOf(outFd);
  gRaw = false;
  gOutputSet = false;
  gCursorHidden = false;
  SetConsoleCtrlHandler(onControlEvent, TRUE);

  if (GetConsoleMode(gOut, &gSavedOutMode)) {
    gSavedOutCodePage = GetConsoleOutputCP();
    const DWORD vt = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    // Without the automatic carriage return a line feed only moves down, as
    // on a raw POSIX terminal; consoles that lack the flag do without.
    gOutputSet = SetConsoleMode(gOut, gSavedOutMode | vt | DISABLE_NEWLINE_AUTO_RETURN) ||
                 SetConsoleMode(gOut, gSavedOutMode | vt);
    if (gOutputSet) SetConsoleOutputCP(CP_UTF8);
  }
  if (GetConsoleMode(gIn, &gSavedInMode)) {
    gSavedInCodePage = GetConsoleCP();
    // No line input, no echo, no processed input (Ctrl-C arrives as a key);
    // keys as virtual-terminal sequences, as a POSIX terminal sends them.
    DWORD raw = gSavedInMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                   ENABLE_PROCESSED_INPUT);
    raw |= ENABLE_VIRTUAL_TERMINAL_INPUT;
    gRaw = SetConsoleMode(gIn, raw);
    if (gRaw) SetConsoleCP(CP_UTF8);
    raw_ = gRaw;
  }
  gActive = true;
}

TerminalSession::~TerminalSession() {
  if (!owner_) return;
  restoreTerminal();
  SetConsoleCtrlHandler(onControlEvent, FALSE);
}

void TerminalSession::setCursorHidden(bool hidden) {
  if (owner_) gCursorHidden = hidden;
}

}  // namespace rxsplit
