#include <windows.h>

#include <string>

#include "process/standardstreams.h"

namespace rxsplit {

void writeStandardError(std::string_view text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode) && text.size() < 0x10000000) {
    // A console shows bytes in its own code page, which is seldom UTF-8
    // once the prompt has put it back: it is given the characters instead.
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD n = 0;
      if (!WriteConsoleW(error, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) || n == 0) {
        return;
      }
      rest.remove_prefix(n);
    }
    return;
  }
  while (!text.empty()) {
    DWORD n = 0;
    const DWORD size = text.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(text.size());
    if (!WriteFile(error, text.data(), size, &n, nullptr) || n == 0) return;
    text.remove_prefix(n);
  }
}

}  // namespace rxsplit
