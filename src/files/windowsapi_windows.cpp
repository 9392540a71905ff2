/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes into messages. Both
 * conversions call the system twice, first to measure and then to fill a string of that size;
 * windowsError uses utf8Text for the reason it puts in its message.
 */
#include "files/windowsapi.h"

#include <windows.h>

#include <climits>

namespace rxsplit {

std::wstring wideText(std::string_view utf8) {
  // The API takes lengths as int and fails on a length of zero, so both cases give an empty string
  // here.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string utf8Text(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

Error windowsError(std::string_view operation, std::string_view name, unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // When no message is found, length is 0 and buffer stays null: the view is empty and "error N"
  // is used.
  std::wstring_view text(buffer, length);
  // System messages end in a period and a line break; the house form has neither.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  std::string reason = text.empty() ? "error " + std::to_string(code) : utf8Text(text);
  // text points into buffer, so it is freed after reason has its own copy.
  if (buffer != nullptr) LocalFree(buffer);

  std::string message;
  message.append(operation).append(" ").append(name).append(": ").append(reason);
  return Error::failure(std::move(message));
}

}  // namespace rxsplit
