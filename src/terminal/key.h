#pragma once

#include <string>

namespace rxsplit {

/// One key as the prompts see it.
enum class KeyKind {
  kCharacter,  // a printable character; its UTF-8 bytes are in Key::text
  kEnter,      // carriage return or line feed
  kBackspace,  // DEL (0x7F) or BS (0x08)
  kUp,
  kDown,
  kRight,
  kLeft,
  kInterrupt,   // Ctrl-C
  kEndOfInput,  // Ctrl-D, or the input has ended or cannot be read
  kOther,       // any other control key or escape sequence: no designed effect
};

struct Key {
  KeyKind kind = KeyKind::kOther;
  std::string text;  // only for kCharacter

  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace rxsplit
