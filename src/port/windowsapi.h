#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error.h"

namespace rxsplit {

// What the Windows versions of the system calls share: texts in UTF-16,
// paths in the long form, the console write and the error text. Windows only.

/// `utf8` in UTF-16 for the wide-character API. Bytes that are no
/// well-formed UTF-8 become U+FFFD.
std::wstring wideText(std::string_view utf8);

/// `utf16` in UTF-8. An unpaired surrogate becomes U+FFFD.
std::string utf8Text(std::wstring_view utf16);

/// The file `name` (UTF-8; relative to the working folder, or full) as every
/// wide-character file call takes it: its full path in the long form,
/// "\\?\C:\folder\name" or "\\?\UNC\server\share\name", which names a
/// file even where the name is also a device's ("con.csv", "COM1.csv",
/// "CONIN$.csv", "nul") and passes 260 characters. "/" becomes "\"; the
/// last part of the name is kept exactly as given (trailing dots and spaces
/// too), the folders are made whole as the system makes them ("." and ".."
/// resolved). A name already in the long or the device form ("\\.\") is
/// kept. When the working folder cannot be read, the name as it was, so that
/// the call fails as it would have.
std::wstring fileSystemPath(std::string_view name);

/// The longest full path, in UTF-16 units, that fileSystemPath may give for
/// the file calls to take it.
constexpr std::size_t kLongestFileSystemPath = 32766;

/// Writes `utf8` whole to `handle` (a HANDLE): as characters when it is a
/// console, whatever the console's code page, else as the bytes they are.
/// Stops at the first write that fails, and then returns false: whoever has
/// nowhere to say so may ignore it.
bool writeWhole(void* handle, std::string_view utf8);

/// "OPERATION NAME: REASON", the reason being the system's message for the
/// error code `code` (from GetLastError) in the user's language, without the
/// closing period, e.g. "open CentralSales.csv: The process cannot access
/// the file because it is being used by another process"; "error N" when
/// the system has no message for it.
Error windowsError(std::string_view operation, std::string_view name, unsigned long code);

}  // namespace rxsplit
