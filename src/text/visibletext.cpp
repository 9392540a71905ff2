#include "text/visibletext.h"

#include "text/utf8.h"

namespace rxsplit {

namespace {

void appendHex(std::string* out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  *out += "\\x";
  *out += kDigits[(value >> 4) & 0xF];
  *out += kDigits[value & 0xF];
}

}  // namespace

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(text, pos, &codePoint);
    if (length == 0) {
      appendHex(&out, static_cast<unsigned char>(text[pos]));
      pos += 1;
      continue;
    }
    if (codePoint < 0x20) {
      out += '^';
      out += static_cast<char>(codePoint + 0x40);
    } else if (codePoint == 0x7F) {
      out += "^?";
    } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
      appendHex(&out, static_cast<unsigned>(codePoint));
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

}  // namespace rxsplit
