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
  // Not keys: what happened to the terminal, delivered in their place.
  kRedraw,  // the window changed size, or the program continued: the block is drawn again
  kStop,    // the program is asked to stop (SIGTSTP): the block is cleared first
};

struct Key {
  KeyKind kind = KeyKind::kOther;
  std::string text;  // only for kCharacter

  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace rxsplit
