#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/key.h"

namespace rxsplit {

/// Turns the bytes a terminal sends in raw mode into keys. Bytes may arrive
/// in pieces of any size: a key whose bytes are split over two `feed` calls
/// comes out of the call that completes it.
///
///   CR, LF           -> kEnter          0x7F, 0x08      -> kBackspace
///   0x03 (Ctrl-C)    -> kInterrupt      0x04 (Ctrl-D)   -> kEndOfInput
///   ESC [ A/B/C/D and ESC O A/B/C/D     -> kUp/kDown/kRight/kLeft
///   other C0 bytes   -> kOther
///   any other escape sequence (CSI with parameters, SS3 function keys,
///   X10 mouse reports with their three data bytes) -> one kOther, its
///   bytes never reach a character
///   a well-formed UTF-8 character (other than C1 controls, which give kOther)
///                    -> kCharacter with its bytes
///   a byte that cannot begin or continue a character -> kCharacter U+FFFD
///
/// ESC followed by anything that does not begin a sequence is dropped, and
/// the following byte is decoded afresh; so is a control byte that breaks
/// into a sequence, so Ctrl-C is never lost.
class KeyDecoder {
 public:
  /// Decodes `bytes`, appending every key they complete to `keys`.
  void feed(std::string_view bytes, std::vector<Key>* keys);

 private:
  enum class State {
    kGround,
    kEscape,     // ESC seen
    kCsi,        // ESC [ seen, reading parameters
    kSs3,        // ESC O seen
    kMouse,      // ESC [ M seen, skipping the three data bytes
    kCharacter,  // inside a multi-byte UTF-8 character
  };

  void ground(unsigned char byte, std::vector<Key>* keys);

  State state_ = State::kGround;
  bool hasParameters_ = false;
  int pendingBytes_ = 0;  // data bytes of a mouse report, or continuation bytes
  std::string character_;
};

}  // namespace rxsplit
