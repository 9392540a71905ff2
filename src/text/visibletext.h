#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rxsplit {

/// `text` made safe to draw: every byte or character that a terminal would
/// act on instead of showing, or that would make the text look like other
/// text, is replaced by a visible stand-in, so a file name cannot move the
/// cursor, clear the screen, break the block or pass for another name.
///   - C0 control bytes 0x00-0x1F in caret notation: ESC as "^[", CR as
///     "^M", LF as "^J", NUL as "^@";
///   - DEL (0x7F) as "^?";
///   - C1 control characters U+0080-U+009F as "\x" and two lower-case hex
///     digits of the code point, e.g. U+009B as "\x9b";
///   - bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E,
///     U+2066-U+2069) and zero-width characters (U+200B-U+200D, U+2060,
///     U+FEFF) as "\u{" and four upper-case hex digits and "}", e.g. U+202E
///     as "\u{202E}";
///   - bytes that are not part of well-formed UTF-8 as "\x" and the byte's
///     two hex digits, e.g. "\xff".
/// Everything else is copied unchanged; text without such bytes comes back
/// as it was.
std::string visibleText(std::string_view text);

/// The most characters of one name or cell that a message shows.
inline constexpr std::size_t kMessageCharacters = 60;

/// `text` as one name in a message line: visibleText of it, and when that
/// shows more than 60 characters (a stand-in such as "^[" or "\xff" counts
/// as the characters it shows), only the stand-ins and characters that fit
/// in 60, never part of one, then "…" and the length of `text` in
/// characters (a byte that is no well-formed UTF-8 counts as one), e.g.
/// "SSSS…SSSS… (10000 characters)". A message stays one short line whatever
/// a file name or a report's cell holds.
std::string visibleName(std::string_view text);

/// visibleName inside double quotes, where `"` and `\` are shown as `\"` and
/// `\\` too (so the closing quote is the only bare `"`), a length after the
/// closing quote: "\"Main St\"", "\"SSSS…\" (10000 characters)",
/// "\"0,5\\\"), line 99\"".
std::string visibleQuoted(std::string_view text);

}  // namespace rxsplit
