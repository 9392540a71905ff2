#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "terminal/escapes.h"
#include "terminal/terminalconsole.h"

namespace rxsplit {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Reads what the console holds, at least one UTF-16 unit, without ending
// inside a character: a character beyond the Basic Multilingual Plane comes
// as two halves, the second already waiting when the first is read.
bool readConsoleText(HANDLE in, std::wstring* text) {
  wchar_t buffer[256];
  DWORD n = 0;
  if (!ReadConsoleW(in, buffer, 256, &n, nullptr) || n == 0) return false;
  text->assign(buffer, n);
  while (text->back() >= 0xD800 && text->back() <= 0xDBFF) {
    if (!ReadConsoleW(in, buffer, 1, &n, nullptr) || n == 0) break;
    text->append(buffer, n);
  }
  return true;
}

std::string utf8Of(std::wstring_view text) {
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace

void TerminalConsole::start() {
  if (session_) return;
  std::fflush(stdout);  // anything printed through stdio comes before the prompt
  session_.emplace(inFd_, outFd_);
  if (!session_->raw()) ended_ = true;
}

Key TerminalConsole::readKey() {
  start();
  while (pending_.empty()) {
    if (ended_) return Key{KeyKind::kEndOfInput, {}};
    // Read as UTF-16: byte reads depend on the console's code page and lose
    // characters outside it on older Windows 10 builds.
    std::wstring text;
    if (!readConsoleText(handleOf(inFd_), &text)) {
      ended_ = true;
      continue;
    }
    const std::string bytes = utf8Of(text);
    std::vector<Key> keys;
    decoder_.feed(bytes, &keys);
    pending_.insert(pending_.end(), keys.begin(), keys.end());
  }
  Key key = std::move(pending_.front());
  pending_.pop_front();
  return key;
}

void TerminalConsole::write(std::string_view frame) {
  start();
  const bool shows = frame.find(kCursorShow) != std::string_view::npos;
  if (!shows && frame.find(kCursorHide) != std::string_view::npos) {
    session_->setCursorHidden(true);
  }
  HANDLE out = handleOf(outFd_);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode) && frame.size() < INT_MAX) {
    // The console is given characters, whatever its code page.
    const int size = static_cast<int>(frame.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, frame.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, frame.data(), size, wide.data(), length);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD n = 0;
      if (!WriteConsoleW(out, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) || n == 0) {
        break;
      }
      rest.remove_prefix(n);
    }
  } else {
    while (!frame.empty()) {
      DWORD n = 0;
      const DWORD size = frame.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(frame.size());
      if (!WriteFile(out, frame.data(), size, &n, nullptr) || n == 0) break;
      frame.remove_prefix(n);
    }
  }
  if (shows) session_->setCursorHidden(false);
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
