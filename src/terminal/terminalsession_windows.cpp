#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "terminal/consoledraw_windows.h"
#include "terminal/escapes.h"
#include "terminal/terminalsession.h"

namespace rxsplit {

namespace {

// Shared with the console's control handler, which Windows runs on a thread
// of its own; whoever takes gActive first restores.
std::atomic<bool> gActive{false};
std::atomic<bool> gCursorHidden{false};
std::atomic<bool> gRaw{false};
bool gOutputSet = false;
HANDLE gIn = INVALID_HANDLE_VALUE;
HANDLE gOut = INVALID_HANDLE_VALUE;
DWORD gSavedInMode = 0;
DWORD gSavedOutMode = 0;
DWORD gRawInMode = 0;
UINT gSavedInCodePage = 0;
UINT gSavedOutCodePage = 0;

// Puts a Ctrl-C key press into the console's input, as the console does
// for a Ctrl-C typed while it does not process input.
bool typeCtrlC() {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = 'C';
  record.Event.KeyEvent.uChar.UnicodeChar = L'\x03';
  record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  DWORD written = 0;
  return WriteConsoleInputW(gIn, &record, 1, &written) && written == 1;
}

// A Ctrl-C event while the prompt reads keys: Windows gives a typed Ctrl-C
// as a key then, but Wine's console on a Unix terminal, or another program,
// sends the event. It is answered as the key, so the prompt ends as it does
// for the key. Ctrl-Break, a closed window, a logoff or shutdown: restore,
// then let the next handler (in the end the system's, which ends the
// process) act as it would have.
BOOL WINAPI onControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT && gActive && gRaw && typeCtrlC()) return TRUE;
  restoreTerminal();
  return FALSE;
}

void restoreAtExit() { restoreTerminal(); }

// `sequence` (kCursorShow or kCursorHide) carried out on the output.
void showCursor(std::string_view sequence) {
  if (isConsole(gOut)) {
    drawOnConsole(gOut, sequence);
    return;
  }
  DWORD written = 0;
  WriteFile(gOut, sequence.data(), static_cast<DWORD>(sequence.size()), &written, nullptr);
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

void restoreTerminal() {
  if (!gActive.exchange(false)) return;
  // The cursor is shown before the modes go back, and on a console through
  // its own call: nothing but text is written once they are back.
  if (gCursorHidden.exchange(false)) showCursor(kCursorShow);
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
    // keys as virtual-terminal sequences, as a POSIX terminal sends them;
    // a resize of the window as an input event.
    gRawInMode = gSavedInMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                    ENABLE_PROCESSED_INPUT);
    gRawInMode |= ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT;
    gRaw = SetConsoleMode(gIn, gRawInMode) != 0;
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

// Windows has no job control and no resize signal: the console reports a
// resize among its input events (TerminalConsole::readKeys), and nothing
// stops or continues the program behind the prompt's back.
TerminalSession::Signals TerminalSession::takeSignals() { return {}; }

int TerminalSession::wakeFd() const { return -1; }

void TerminalSession::suspend() {}

void TerminalSession::retake() {
  if (!owner_) return;
  if (gRaw) SetConsoleMode(gIn, gRawInMode);
  if (gCursorHidden) showCursor(kCursorHide);
}

}  // namespace rxsplit
