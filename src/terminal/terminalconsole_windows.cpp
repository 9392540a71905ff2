#include <windows.h>
#include <io.h>

#include <string>
#include <vector>

#include "port/windowsapi.h"
#include "terminal/consoledraw_windows.h"
#include "terminal/terminalconsole.h"

namespace rxsplit {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Reads what the console holds, at least one UTF-16 unit, without ending
// inside a character: a character beyond the Basic Multilingual Plane comes
// as two halves, the second already waiting when the first is read.
bool readConsoleText(HANDLE in, std::wstring* text) {
  // A paste arrives in reads of up to a few thousand characters.
  wchar_t buffer[4096];
  DWORD n = 0;
  if (!ReadConsoleW(in, buffer, 4096, &n, nullptr) || n == 0) return false;
  text->assign(buffer, n);
  while (text->back() >= 0xD800 && text->back() <= 0xDBFF) {
    if (!ReadConsoleW(in, buffer, 1, &n, nullptr) || n == 0) break;
    text->append(buffer, n);
  }
  return true;
}

enum class Input { kCharacters, kResized, kFailed };

// Waits until the console's input holds a character, or the window has
// changed size. The events that give no character (key releases, lone
// modifier keys, focus, mouse) are taken out of the way: read as text they
// would keep a read waiting past a resize.
Input waitForInput(HANDLE in) {
  for (;;) {
    if (WaitForSingleObject(in, INFINITE) != WAIT_OBJECT_0) return Input::kFailed;
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!PeekConsoleInputW(in, records, 64, &n)) return Input::kFailed;
    bool resized = false;
    for (DWORD i = 0; i < n; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          record.Event.KeyEvent.uChar.UnicodeChar != 0) {
        return Input::kCharacters;
      }
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
    }
    if (n > 0 && !ReadConsoleInputW(in, records, n, &n)) return Input::kFailed;
    if (resized) return Input::kResized;
  }
}

}  // namespace

std::vector<Key> TerminalConsole::readKeys() {
  start();
  std::vector<Key> keys;
  HANDLE in = handleOf(inFd_);
  while (keys.empty()) {
    if (ended_) return {Key{KeyKind::kEndOfInput, {}}};
    switch (waitForInput(in)) {
      case Input::kCharacters: {
        // Read as UTF-16: byte reads depend on the console's code page and
        // lose characters outside it on older Windows 10 builds.
        std::wstring text;
        if (readConsoleText(in, &text)) {
          decoder_.feed(utf8Text(text), &keys);
        } else {
          ended_ = true;
        }
        break;
      }
      case Input::kResized:
        keys.push_back(Key{KeyKind::kRedraw, {}});
        break;
      case Input::kFailed:
        ended_ = true;
        break;
    }
  }
  return keys;
}

void TerminalConsole::write(std::string_view frame, Cursor after) {
  start();
  // Told before the write, so that a control event arriving during it shows
  // the cursor again.
  if (after == Cursor::kHidden) session_->setCursorHidden(true);
  // The console is given characters, whatever its code page; anything else
  // the bytes as they are.
  const HANDLE out = handleOf(outFd_);
  if (isConsole(out)) {
    // A prompt the console cannot show is not waited on; an output that is
    // no console (rxsplit | more) never showed it.
    if (!drawOnConsole(out, frame)) ended_ = true;
  } else {
    writeWhole(out, frame);
  }
  if (after == Cursor::kShown) session_->setCursorHidden(false);
}

std::size_t TerminalConsole::columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(handleOf(outFd_), &info)) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return static_cast<std::size_t>(width);
  }
  return 0;
}

}  // namespace rxsplit
