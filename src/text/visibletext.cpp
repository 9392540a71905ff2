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

/// The first `limit` characters of `text` and the number of characters of
/// the whole.
std::string_view firstCharacters(std::string_view text, std::size_t limit, std::size_t* count) {
  std::size_t pos = 0;
  std::size_t cut = text.size();
  *count = 0;
  while (pos < text.size()) {
    if (*count == limit) cut = pos;
    char32_t ignored = 0;
    std::size_t length = decodeUtf8(text, pos, &ignored);
    pos += length == 0 ? 1 : length;
    ++*count;
  }
  return text.substr(0, cut);
}

std::string lengthNote(std::size_t count) {
  return " (" + std::to_string(count) + " characters)";
}

}  // namespace

std::string visibleName(std::string_view text) {
  std::size_t count = 0;
  std::string_view shown = firstCharacters(text, kMessageCharacters, &count);
  if (count <= kMessageCharacters) return visibleText(text);
  return visibleText(shown) + "\u2026" + lengthNote(count);
}

std::string visibleQuoted(std::string_view text) {
  std::size_t count = 0;
  std::string_view shown = firstCharacters(text, kMessageCharacters, &count);
  if (count <= kMessageCharacters) return "\"" + visibleText(text) + "\"";
  return "\"" + visibleText(shown) + "\u2026\"" + lengthNote(count);
}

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
