#include "prompt/blockpainter.h"

#include "prompt/escapes.h"
#include "prompt/textwidth.h"

namespace rxsplit {

std::string BlockPainter::climbOverBlock() {
  std::string frame;
  if (!started_) {
    frame += kCursorHide;
    started_ = true;
  }
  const std::size_t width = console_->columns();
  std::size_t rows = 0;
  for (const std::string& line : block_) rows += rowsFor(line, width);
  for (std::size_t i = 0; i < rows; ++i) {
    frame += kCursorUp;
    frame += kEraseLine;
  }
  block_.clear();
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
  console_->write(frame);
}

void BlockPainter::finish(std::string_view line) {
  std::string frame = climbOverBlock();
  appendLine(&frame, line);
  frame += kCursorShow;
  console_->write(frame);
}

}  // namespace rxsplit
