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

/// Characters that show nothing or reorder what is around them, so that
/// one name can look like another.
bool hidesOrReorders(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

void appendCodePoint(std::string* out, char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  *out += "\\u{";
  for (int shift = 12; shift >= 0; shift -= 4) *out += kDigits[(c >> shift) & 0xF];
  *out += '}';
}

/// Appends to `out` what is shown for the character (or stray byte) at
/// `text[pos]`, escaping `"` and `\` when `quoted`; returns the bytes it
/// took from `text` and sets `*shown` to the characters appended.
std::size_t appendShown(std::string_view text, std::size_t pos, bool quoted, std::string* out,
                        std::size_t* shown) {
  const std::size_t before = out->size();
  char32_t c = 0;
  const std::size_t length = decodeUtf8(text, pos, &c);
  if (length == 0) {
    appendHex(out, static_cast<unsigned char>(text[pos]));
  } else if (c < 0x20) {
    *out += '^';
    *out += static_cast<char>(c + 0x40);
  } else if (c == 0x7F) {
    *out += "^?";
  } else if (c >= 0x80 && c <= 0x9F) {
    appendHex(out, static_cast<unsigned>(c));
  } else if (hidesOrReorders(c)) {
    appendCodePoint(out, c);
  } else if (quoted && (c == '"' || c == '\\')) {
    *out += '\\';
    *out += static_cast<char>(c);
  } else {
    out->append(text.substr(pos, length));
    *shown = 1;
    return length;
  }
  *shown = out->size() - before;  // every stand-in is ASCII
  return length == 0 ? 1 : length;
}

/// visibleQuoted of `text` when `quoted`, else visibleName of it.
std::string shownInMessage(std::string_view text, bool quoted) {
  std::string out;
  std::size_t shown = 0;
  std::size_t characters = 0;
  bool cut = false;
  std::size_t pos = 0;
  std::string piece;
  while (pos < text.size()) {
    piece.clear();
    std::size_t pieceShown = 0;
    pos += appendShown(text, pos, quoted, &piece, &pieceShown);
    ++characters;
    if (!cut && shown + pieceShown <= kMessageCharacters) {
      out += piece;
      shown += pieceShown;
    } else {
      cut = true;
    }
  }
  if (!cut) return quoted ? "\"" + out + "\"" : out;
  const std::string length = " (" + std::to_string(characters) + " characters)";
  return quoted ? "\"" + out + "\u2026\"" + length : out + "\u2026" + length;
}

}  // namespace

std::string visibleName(std::string_view text) { return shownInMessage(text, false); }

std::string visibleQuoted(std::string_view text) { return shownInMessage(text, true); }

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  std::size_t ignored = 0;
  while (pos < text.size()) pos += appendShown(text, pos, false, &out, &ignored);
  return out;
}

}  // namespace rxsplit
