#include "port/windowsapi.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace rxsplit {

std::wstring wideText(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only measures and the second fills. As the size is passed, no terminator is
  // counted; a size of 0 would be an error, hence the early return for empty text.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string utf8Text(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

namespace {

bool startsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

std::wstring fullPathOf(const std::wstring& path) {
  // With no buffer the length returned includes the terminator; on success the second call's does
  // not. A second result that is not smaller means the path grew in between, for instance by a
  // change of working folder, and counts as failure.
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return {};
  full.resize(written);
  return full;
}

}  // namespace

std::wstring fileSystemPath(std::string_view name) {
  std::wstring wide = wideText(name);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  // GetFullPathNameW turns a last part named like a device ("con.csv") into
  // the device ("\\.\con"): only the folder goes through it.
  const std::size_t slash = wide.find_last_of(L'\\');
  // "C:name" has no backslash but still has a folder part, "C:", which the system resolves to the
  // current folder of that drive.
  const bool driveRelative = slash == std::wstring::npos && wide.size() >= 2 && wide[1] == L':';
  std::size_t cut = slash != std::wstring::npos ? slash + 1 : driveRelative ? 2 : 0;
  std::wstring folder = cut == 0 ? L"." : wide.substr(0, cut);
  std::wstring last = wide.substr(cut);
  // These name a folder, not a file, so the whole name has to be resolved: kept as a last part,
  // ".." would stay in the long form, where the system no longer resolves it.
  if (last.empty() || last == L"." || last == L"..") {
    folder = wide;
    last.clear();
  }
  std::wstring full = fullPathOf(folder);
  if (full.empty()) return wide;
  if (!last.empty()) {
    // A drive's root comes back as "C:\" with its backslash, while the "." of a bare file name
    // usually comes back without one.
    if (full.back() != L'\\') full += L'\\';
    full += last;
  }
  if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
  // The two leading backslashes give way to the prefix: "\\server\share\a.csv" becomes
  // "\\?\UNC\server\share\a.csv".
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool writeWhole(void* handle, std::string_view utf8) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = wideText(utf8);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD n = 0;
      const DWORD size = rest.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(rest.size());
      if (!WriteConsoleW(handle, rest.data(), size, &n, nullptr) || n == 0) return false;
      rest.remove_prefix(n);
    }
    return true;
  }
  while (!utf8.empty()) {
    DWORD n = 0;
    const DWORD size = utf8.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(utf8.size());
    if (!WriteFile(handle, utf8.data(), size, &n, nullptr) || n == 0) return false;
    utf8.remove_prefix(n);
  }
  return true;
}

Error windowsError(std::string_view operation, std::string_view name, unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer in `buffer`, hence the cast. IGNORE_INSERTS
  // leaves marks such as %1 in place, as no arguments are given for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer, length);
  // System messages end in a period and a line break; the house form has neither.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  std::string reason = text.empty() ? "error " + std::to_string(code) : utf8Text(text);
  // `text` points into this buffer, so it is freed only after `reason` holds its own copy.
  if (buffer != nullptr) LocalFree(buffer);

  std::string message;
  message.append(operation).append(" ").append(name).append(": ").append(reason);
  return Error::failure(std::move(message));
}

}  // namespace rxsplit
