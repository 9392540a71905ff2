#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "terminal/key.h"

namespace rxsplit {

/// What a prompt needs from a terminal: keys in, frames out, and the width.
/// The terminal's own implementation is TerminalConsole; tests script one.
class Console {
 public:
  virtual ~Console() = default;

  /// The keys of the next read of the input, in order, at least one: all
  /// that one read delivered, so that a paste is applied whole before the
  /// next frame. {kEndOfInput} once the input has ended or cannot be read;
  /// never blocks again after that. What happens to the terminal meanwhile
  /// comes as kRedraw or kStop, without keys.
  virtual std::vector<Key> readKeys() = 0;

  /// Whether the cursor is hidden once a frame has been written.
  enum class Cursor { kHidden, kShown };

  /// Sends `frame` to the screen in one piece; `after` says whether the
  /// frame leaves the cursor hidden, so that whoever gives the terminal back
  /// knows whether to show it. Failures are not reported: a terminal that
  /// has gone away shows up as the end of its input.
  virtual void write(std::string_view frame, Cursor after) = 0;

  /// The terminal's width in columns now, 0 when it cannot be told.
  virtual std::size_t columns() = 0;

  /// Answers kStop once the prompt has cleared its block: gives the terminal
  /// back as it was before the prompt and stops the program; returns when it
  /// continues, with the terminal taken again.
  virtual void suspend() = 0;
};

}  // namespace rxsplit
