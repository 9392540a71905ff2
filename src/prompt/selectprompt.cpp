/*
 * Runs the selection loop: the block is drawn from a ListModel, then the keys of one read move it
 * before the next drawing. Enter, interrupt and end of input draw a final line and return; only
 * Enter writes `*index` and `*text`. `items` must not be empty and `cursor` must be a valid index,
 * since Enter reads the item there without a check.
 */
#include "prompt/selectprompt.h"

#include "prompt/blockpainter.h"
#include "prompt/frames.h"
#include "prompt/listmodel.h"

namespace rxsplit {

Error selectPrompt(std::string_view label, const std::vector<std::string>& items,
                   std::size_t windowSize, std::size_t cursor, Console* console, std::size_t* index,
                   std::string* text) {
  ListModel list{items.size(), windowSize, 0, cursor};
  // Scrolls just far enough to show the starting cursor on the last row: cursor 6 with window 5
  // gives start 2.
  if (list.cursor >= list.start + windowSize) list.start = list.cursor + 1 - windowSize;
  BlockPainter painter(console);
  for (;;) {
    painter.draw(selectionBlock(label, items, list));
    for (const Key& key : console->readKeys()) {
      // Left empty for keys that are not characters, so none of the letter tests match them.
      const std::string_view letter =
          key.kind == KeyKind::kCharacter ? std::string_view(key.text) : std::string_view();
      if (key.kind == KeyKind::kDown || letter == "j") {
        list.next();
      } else if (key.kind == KeyKind::kUp || letter == "k") {
        list.previous();
      } else if (key.kind == KeyKind::kRight || letter == "l") {
        list.pageForward();
      } else if (key.kind == KeyKind::kLeft || letter == "h") {
        list.pageBack();
      } else if (key.kind == KeyKind::kEnter) {
        painter.finish(selectionChosen(items[list.cursor]));
        *index = list.cursor;
        *text = items[list.cursor];
        return Error();
      } else if (key.kind == KeyKind::kInterrupt) {
        painter.finish("");
        return Error::failure("^C");
      } else if (key.kind == KeyKind::kEndOfInput) {
        painter.finish("");
        return Error::failure("^D");
      } else if (key.kind == KeyKind::kStop) {
        painter.suspend();
      }
    }
  }
}

}  // namespace rxsplit
