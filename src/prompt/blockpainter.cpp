/*
 * Builds each frame as one string: climbOverBlock erases and forgets the old block, then
 * appendLine writes new lines and remembers them for the next climb.
 */
#include "prompt/blockpainter.h"

#include <algorithm>

#include "terminal/escapes.h"
#include "terminal/textwidth.h"

namespace rxsplit {

std::string BlockPainter::climbOverBlock() {
  std::string frame;
  if (!started_) {
    frame += kCursorHide;
    started_ = true;
  }
  const std::size_t width = console_->columns();
  std::size_t rowsAsDrawn = 0;
  std::size_t rowsRewrapped = 0;
  for (const std::string& line : block_) {
    rowsAsDrawn += rowsFor(line, blockWidth_);
    rowsRewrapped += rowsFor(line, width);
  }
  // For 30 columns drawn at width 10 and now at 80, that is 3 rows against 1, so the climb is 3.
  const std::size_t rows = std::max(rowsAsDrawn, rowsRewrapped);
  for (std::size_t i = 0; i < rows; ++i) {
    frame += kCursorUp;
    frame += kEraseLine;
  }
  block_.clear();
  // Recorded before new lines are appended, so block_ and blockWidth_ describe the same frame.
  blockWidth_ = width;
  return frame;
}

void BlockPainter::appendLine(std::string* frame, std::string_view line) {
  *frame += kEraseLine;
  *frame += '\r';
  *frame += line;
  *frame += "\r\n";
  block_.emplace_back(line);
}

void BlockPainter::draw(const std::vector<std::string>& lines) {
  std::string frame = climbOverBlock();
  for (const std::string& line : lines) appendLine(&frame, line);
  console_->write(frame, Console::Cursor::kHidden);
}

void BlockPainter::finish(std::string_view line) {
  std::string frame = climbOverBlock();
  appendLine(&frame, line);
  frame += kCursorShow;
  console_->write(frame, Console::Cursor::kShown);
}

void BlockPainter::suspend() {
  std::string frame = climbOverBlock();
  frame += kCursorShow;
  console_->write(frame, Console::Cursor::kShown);
  console_->suspend();
  // The cursor is visible again, so the next climb must hide it anew; block_ is already empty, so
  // that frame climbs no rows.
  started_ = false;
}

}  // namespace rxsplit
