#pragma once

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

}  // namespace rxsplit
