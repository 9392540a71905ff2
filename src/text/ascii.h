#pragma once

namespace rxsplit {

// ASCII character classes, whatever the locale: the report's header words,
// numbers and dates are ASCII, and any other byte is in no class.

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLetter(char c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
/// `c` with A-Z turned into a-z.
constexpr char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace rxsplit
