/*
 * Decodes terminal input one byte at a time with a state machine whose state, pending count and
 * partial character live in the decoder, so input may be cut anywhere. Ground is both the starting
 * point and the way to recover: a byte that does not fit an escape sequence or a UTF-8 character
 * is handed to it and decoded as if nothing had come before.
 */
#include "terminal/keydecoder.h"

#include "text/utf8.h"

namespace rxsplit {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

bool isParameterOrIntermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

Key keyOf(KeyKind kind) { return Key{kind, {}}; }

// Parameters rule out a plain arrow: ESC [ A is kUp, but ESC [ 1 ; 5 A is kOther.
Key arrowOrOther(bool hasParameters, unsigned char final) {
  if (hasParameters) return keyOf(KeyKind::kOther);
  switch (final) {
    case 'A':
      return keyOf(KeyKind::kUp);
    case 'B':
      return keyOf(KeyKind::kDown);
    case 'C':
      return keyOf(KeyKind::kRight);
    case 'D':
      return keyOf(KeyKind::kLeft);
    default:
      return keyOf(KeyKind::kOther);
  }
}

}  // namespace

void KeyDecoder::ground(unsigned char byte, std::vector<Key>* keys) {
  // Reset first, because feed also calls this from the middle of a sequence or character; only a
  // new ESC or lead byte leaves ground again.
  state_ = State::kGround;
  switch (byte) {
    case 0x1B:
      state_ = State::kEscape;
      return;
    case '\r':
    case '\n':
      keys->push_back(keyOf(KeyKind::kEnter));
      return;
    case 0x7F:
    case 0x08:
      keys->push_back(keyOf(KeyKind::kBackspace));
      return;
    case 0x03:
      keys->push_back(keyOf(KeyKind::kInterrupt));
      return;
    case 0x04:
      keys->push_back(keyOf(KeyKind::kEndOfInput));
      return;
    default:
      break;
  }
  if (byte < 0x20) {
    keys->push_back(keyOf(KeyKind::kOther));
  } else if (byte < 0x80) {
    keys->push_back(Key{KeyKind::kCharacter, std::string(1, static_cast<char>(byte))});
  } else if (utf8Length(byte) > 1) {
    state_ = State::kCharacter;
    character_.assign(1, static_cast<char>(byte));
    // The lead byte is already stored, so E2, which begins a three-byte character, leaves 2 to
    // wait for.
    pendingBytes_ = static_cast<int>(utf8Length(byte)) - 1;
  } else {
    keys->push_back(Key{KeyKind::kCharacter, std::string(kReplacementCharacter)});
  }
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>* keys) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kGround:
        ground(byte, keys);
        break;

      case State::kEscape:
        hasParameters_ = false;
        if (byte == '[') {
          state_ = State::kCsi;
        } else if (byte == 'O') {
          state_ = State::kSs3;
        } else {
          // A second ESC enters kEscape again, so ESC ESC [ A still gives kUp.
          ground(byte, keys);  // a lone ESC: dropped
        }
        break;

      case State::kCsi:
      case State::kSs3:
        if (isParameterOrIntermediate(byte)) {
          hasParameters_ = true;
        } else if (isFinal(byte)) {
          // Only a bare M has data bytes behind it. In ESC [ < 0 ; 12 ; 5 M the data came as
          // parameters, and M simply ends the sequence.
          if (state_ == State::kCsi && byte == 'M' && !hasParameters_) {
            state_ = State::kMouse;
            pendingBytes_ = 3;
          } else {
            keys->push_back(arrowOrOther(hasParameters_, byte));
            state_ = State::kGround;
          }
        } else {
          ground(byte, keys);  // the broken sequence is dropped
        }
        break;

      case State::kMouse:
        // The data bytes are counted, not looked at, since they may look like text: ESC [ M,
        // space, a, b, x gives kOther, then x.
        if (--pendingBytes_ == 0) {
          keys->push_back(keyOf(KeyKind::kOther));
          state_ = State::kGround;
        }
        break;

      case State::kCharacter: {
        const auto lead = static_cast<unsigned char>(character_[0]);
        // The range of the second byte depends on the lead, which keeps out surrogates such as ED
        // A0; later bytes need only the form 10xxxxxx.
        const bool fits =
            character_.size() == 1 ? utf8SecondByteFits(lead, byte) : (byte & 0xC0) == 0x80;
        if (!fits) {
          // One U+FFFD stands for the bytes held so far, and the byte that did not fit is decoded
          // afresh: E9 79 gives U+FFFD, then y.
          keys->push_back(Key{KeyKind::kCharacter, std::string(kReplacementCharacter)});
          ground(byte, keys);
          break;
        }
        character_ += static_cast<char>(byte);
        if (--pendingBytes_ > 0) break;
        state_ = State::kGround;
        char32_t codePoint = 0;
        decodeUtf8(character_, 0, &codePoint);
        if (codePoint <= 0x9F) {
          keys->push_back(keyOf(KeyKind::kOther));  // a C1 control
        } else {
          keys->push_back(Key{KeyKind::kCharacter, character_});
        }
        break;
      }
    }
  }
}

}  // namespace rxsplit
