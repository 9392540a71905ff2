#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string_view>

#include "process/consolewindow.h"

namespace rxsplit {

namespace {

std::atomic<int> gStatus{0};

// Ctrl-C, Ctrl-Break or the window closed while the program waits: its work
// is done, so it ends at once, with the status it was going to end with.
BOOL WINAPI endWithStatus(DWORD) {
  ExitProcess(static_cast<UINT>(gStatus.load()));
  return TRUE;
}

bool isConsole(DWORD stream) {
  HANDLE handle = GetStdHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

ConsoleAtEnd thisConsole() {
  ConsoleAtEnd console;
  // The count comes back whole even when the list does not fit.
  DWORD ids[4];
  console.processes = GetConsoleProcessList(ids, 4);
  // A console made for a Unix terminal (Wine's) or a hidden one has a
  // window that is not shown.
  HWND window = GetConsoleWindow();
  console.windowShown = window != nullptr && IsWindowVisible(window);
  console.streamsAreConsole =
      isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE) && isConsole(STD_ERROR_HANDLE);
  return console;
}

void show(HANDLE out, std::wstring_view text) {
  while (!text.empty()) {
    DWORD n = 0;
    if (!WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) || n == 0) {
      return;
    }
    text.remove_prefix(n);
  }
}

bool isEnter(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
  return record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN ||
         record.Event.KeyEvent.uChar.UnicodeChar == L'\r';
}

}  // namespace

void holdWindowUntilEnter(int status) {
  std::fflush(nullptr);
  if (!keepsWindowOpen(thisConsole())) return;
  gStatus = status;
  SetConsoleCtrlHandler(endWithStatus, TRUE);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  show(GetStdHandle(STD_OUTPUT_HANDLE), L"Press Enter to close this window.");
  // Keys typed before the message, such as a second Enter at the prompt,
  // do not close the window unread.
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(in, &record, 1, &n) || n == 0) return;
    if (isEnter(record)) return;
    // Ctrl-C as a key, when the console does not make it an event.
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        record.Event.KeyEvent.uChar.UnicodeChar == L'\x03') {
      return;
    }
  }
}

}  // namespace rxsplit
