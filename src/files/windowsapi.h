#pragma once

#include <string>
#include <string_view>

#include "error.h"

namespace rxsplit {

// What the Windows versions of the file calls share. Windows only.

/// `utf8` in UTF-16 for the wide-character API. Bytes that are no
/// well-formed UTF-8 become U+FFFD.
std::wstring wideText(std::string_view utf8);

/// `utf16` in UTF-8. An unpaired surrogate becomes U+FFFD.
std::string utf8Text(std::wstring_view utf16);

/// "OPERATION NAME: REASON", the reason being the system's message for the
/// error code `code` (from GetLastError) in the user's language, without the
/// closing period, e.g. "open CentralSales.csv: The process cannot access
/// the file because it is being used by another process"; "error N" when
/// the system has no message for it.
Error windowsError(std::string_view operation, std::string_view name, unsigned long code);

}  // namespace rxsplit
