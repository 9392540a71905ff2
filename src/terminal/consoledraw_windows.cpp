#include "terminal/consoledraw_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "port/windowsapi.h"

namespace rxsplit {

namespace {

// The attributes of plain text: those the console had when the first frame
// was drawn.
WORD gPlainAttributes = 0;
// Set at the first draw and not cleared, so colours left by an earlier frame are not taken for
// plain.
bool gPlainKnown = false;

// A colour replaces only the three colour bits and keeps brightness, underline and background:
// from 0x07, parameter 1 gives 0x0F, then 31 gives 0x0C.
WORD sgrAttributes(WORD current, int parameter) {
  constexpr WORD kForeground = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  switch (parameter) {
    case 0:
      return gPlainAttributes;
    case 1:
      return current | FOREGROUND_INTENSITY;
    case 4:
      return current | COMMON_LVB_UNDERSCORE;
    case 31:
      return static_cast<WORD>((current & ~kForeground) | FOREGROUND_RED);
    case 32:
      return static_cast<WORD>((current & ~kForeground) | FOREGROUND_GREEN);
    case 34:
      return static_cast<WORD>((current & ~kForeground) | FOREGROUND_BLUE);
    default:  // faint and the rest: plain text is shown
      return current;
  }
}

// Carries out one control sequence of escapes.h, `parameters` being what
// stands between ESC [ and the final character `final`.
void carryOut(HANDLE out, std::string_view parameters, char final) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  if (final == 'A') {
    // The copy gives atoi the terminating null that a view lacks. A missing or zero count moves
    // one row.
    const int rows =
        parameters.empty() ? 1 : std::max(1, std::atoi(std::string(parameters).c_str()));
    COORD position = info.dwCursorPosition;
    position.Y = static_cast<SHORT>(std::max(0, position.Y - rows));
    SetConsoleCursorPosition(out, position);
  } else if (final == 'K' && parameters == "2") {
    // Filling does not move the cursor, so its column is kept; the attributes need a fill of their
    // own.
    const COORD start{0, info.dwCursorPosition.Y};
    DWORD done = 0;
    const DWORD width = static_cast<DWORD>(info.dwSize.X);
    FillConsoleOutputCharacterW(out, L' ', width, start, &done);
    FillConsoleOutputAttribute(out, gPlainAttributes, width, start, &done);
  } else if ((final == 'h' || final == 'l') && parameters == "?25") {
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(out, &cursor)) {
      cursor.bVisible = final == 'h';
      SetConsoleCursorInfo(out, &cursor);
    }
  } else if (final == 'm') {
    WORD attributes = info.wAttributes;
    std::size_t start = 0;
    // With <= an empty list still runs once, as parameter 0, so ESC [ m resets; "1;31" runs as 1,
    // then 31.
    while (start <= parameters.size()) {
      std::size_t end = parameters.find(';', start);
      if (end == std::string_view::npos) end = parameters.size();
      attributes = sgrAttributes(
          attributes, std::atoi(std::string(parameters.substr(start, end - start)).c_str()));
      start = end + 1;
    }
    SetConsoleTextAttribute(out, attributes);
  }
}

}  // namespace

bool isConsole(void* handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool drawOnConsole(void* handle, std::string_view frame) {
  HANDLE out = handle;
  if (!gPlainKnown) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out, &info)) gPlainAttributes = info.wAttributes;
    gPlainKnown = true;
  }
  while (!frame.empty()) {
    const std::size_t escape = frame.find("\x1b[");
    if (!writeWhole(out, frame.substr(0, escape))) return false;
    if (escape == std::string_view::npos) return true;
    std::size_t end = escape + 2;
    while (end < frame.size() && (frame[end] < 0x40 || frame[end] > 0x7e)) ++end;
    if (end == frame.size()) return true;  // cut short: nothing to carry out
    carryOut(out, frame.substr(escape + 2, end - escape - 2), frame[end]);
    frame.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace rxsplit
