#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/console.h"

namespace rxsplit {

/// Draws a prompt's block of lines and redraws it in place, one write per
/// frame. Every frame first climbs to the block's first row, erasing each
/// row of the old block on the way (ESC [1A ESC [2K per row), then writes
/// each line as ESC [2K, CR, the text, CR LF. The old block's rows are
/// counted at the width the console reports at that moment, so lines that
/// wrap are replaced whole and a resize is followed. Between frames the
/// cursor rests at column 0 of the row below the block.
class BlockPainter {
 public:
  explicit BlockPainter(Console* console) : console_(console) {}

  /// Draws `lines` over the previous block. The first frame also hides
  /// the cursor.
  void draw(const std::vector<std::string>& lines);

  /// The last frame: `line` alone in place of the block, then the cursor
  /// shown again, standing at column 0 of the row below `line`.
  void finish(std::string_view line);

 private:
  std::string climbOverBlock();
  void appendLine(std::string* frame, std::string_view line);

  Console* console_;
  bool started_ = false;
  std::vector<std::string> block_;  // the lines drawn last
};

}  // namespace rxsplit
