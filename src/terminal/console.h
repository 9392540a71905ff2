#pragma once

#include <cstddef>
#include <string_view>

#include "terminal/key.h"

namespace rxsplit {

/// What a prompt needs from a terminal: keys in, frames out, and the width.
/// The terminal's own implementation is TerminalConsole; tests script one.
class Console {
 public:
  virtual ~Console() = default;

  /// The next key. kEndOfInput once the input has ended or cannot be read;
  /// never blocks again after that.
  virtual Key readKey() = 0;

  /// Sends `frame` to the screen in one piece. Failures are not reported:
  /// a terminal that has gone away shows up as the end of its input.
  virtual void write(std::string_view frame) = 0;

  /// The terminal's width in columns now, 0 when it cannot be told.
  virtual std::size_t columns() = 0;
};

}  // namespace rxsplit
