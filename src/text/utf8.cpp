/*
 * Decodes one UTF-8 sequence: the lead byte gives the length, and the second byte has a narrower
 * range after some leads. decodeUtf8 returns 0 for a malformed or cut sequence and then leaves
 * `*codePoint` alone.
 */
#include "text/utf8.h"

namespace rxsplit {

std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool utf8SecondByteFits(unsigned char lead, unsigned char byte) {
  // E0 and F0 exclude overlong forms, ED the surrogates, F4 values above U+10FFFF.
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;
    default:
      return byte >= 0x80 && byte <= 0xBF;
  }
}

std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t* codePoint) {
  // `pos` must be below `text.size()`.
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = utf8Length(lead);
  if (length == 0 || pos + length > text.size()) return 0;
  if (length == 1) {
    *codePoint = lead;
    return 1;
  }
  // Keeps the lead's payload bits: E2 82 AC starts with 2 and ends as 0x20AC.
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    const bool fits = i == 1 ? utf8SecondByteFits(lead, byte) : (byte & 0xC0) == 0x80;
    if (!fits) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  *codePoint = value;
  return length;
}

}  // namespace rxsplit
