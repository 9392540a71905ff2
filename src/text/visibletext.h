#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rxsplit {

/// `text` made safe to draw: every byte or character that a terminal would
/// act on instead of showing is replaced by a visible stand-in, so a file
/// name cannot move the cursor, clear the screen or break the block.
///   - C0 control bytes 0x00-0x1F in caret notation: ESC as "^[", CR as
///     "^M", LF as "^J", NUL as "^@";
///   - DEL (0x7F) as "^?";
///   - C1 control characters U+0080-U+009F as "\x" and two lower-case hex
///     digits of the code point, e.g. U+009B as "\x9b";
///   - bytes that are not part of well-formed UTF-8 as "\x" and the byte's
///     two hex digits, e.g. "\xff".
/// Everything else is copied unchanged; text without such bytes comes back
/// as it was.
std::string visibleText(std::string_view text);

/// The most characters of one name or cell that a message shows.
inline constexpr std::size_t kMessageCharacters = 60;

/// `text` as one name in a message line: visibleText of it, and when it
/// holds more than 60 characters (a byte that is no well-formed UTF-8 counts
/// as one), only the first 60, then "…" and its length, e.g.
/// "SSSS…SSSS… (10000 characters)". A message stays one short line whatever
/// a file name or a report's cell holds.
std::string visibleName(std::string_view text);

/// visibleName inside double quotes, a length after the closing quote:
/// "\"Main St\"", "\"SSSS…\" (10000 characters)".
std::string visibleQuoted(std::string_view text);

}  // namespace rxsplit
