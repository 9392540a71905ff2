#pragma once

#include <cstddef>
#include <string_view>

namespace rxsplit {

/// Decodes the UTF-8 character that starts at `text[pos]` into `*codePoint`
/// and returns its length in bytes (1 to 4). Returns 0 when the bytes there
/// are no well-formed character: a stray continuation byte, an overlong
/// form, a surrogate, a value above U+10FFFF, or a sequence cut short by the
/// end of `text`. `pos` must be below `text.size()`.
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t* codePoint);

/// The number of bytes a character takes whose first byte is `lead`: 2 to 4
/// for lead bytes of multi-byte characters, 1 for ASCII, 0 for bytes that
/// cannot start a character.
std::size_t utf8Length(unsigned char lead);

/// Whether `byte` may follow `lead` as the second byte of a character (the
/// ranges that rule out overlong forms, surrogates and values past U+10FFFF).
bool utf8SecondByteFits(unsigned char lead, unsigned char byte);

}  // namespace rxsplit
