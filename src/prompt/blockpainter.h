#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"

namespace rxsplit {

/// Draws a prompt's block of lines and redraws it in place, one write per
/// frame. Every frame first climbs to the block's first row, erasing each
/// row of the old block on the way (ESC [1A ESC [2K per row), then writes
/// each line as ESC [2K, CR, the text, CR LF. Between frames the cursor
/// rests at column 0 of the row below the block.
///
/// The old block's rows are counted as the terminal lays its characters out
/// (`rowsFor`). After a resize the count depends on the terminal: one that
/// rewraps its lines (tmux and most current terminals) holds the old block
/// in the rows it takes at the new width, one that does not (xterm) in the
/// rows it took when drawn. The climb takes the larger count, so that no row
/// of the old block stays behind on either; where that is more rows than the
/// block holds, as many rows printed just above it are erased too.
class BlockPainter {
 public:
  explicit BlockPainter(Console* console) : console_(console) {}

  /// Draws `lines` over the previous block. The first frame also hides
  /// the cursor.
  void draw(const std::vector<std::string>& lines);

  /// The last frame: `line` alone in place of the block, then the cursor
  /// shown again, standing at column 0 of the row below `line`.
  void finish(std::string_view line);

  /// Answers kStop: erases the block, leaving the cursor at column 0 of its
  /// first row, shows the cursor and stops the program (Console::suspend).
  /// The next frame draws the block afresh where the cursor then stands, and
  /// hides the cursor again.
  void suspend();

 private:
  std::string climbOverBlock();
  void appendLine(std::string* frame, std::string_view line);

  Console* console_;
  bool started_ = false;            // the cursor has been hidden
  std::vector<std::string> block_;  // the lines drawn last
  std::size_t blockWidth_ = 0;      // the width they were drawn at
};

}  // namespace rxsplit
