/*
 * Runs a draw-then-read loop: the line is rebuilt from `typed` and `cursor`, then the keys of one
 * read are applied before the next drawing. The edit keys check their bounds, so `cursor` stays
 * between 0 and typed.size(). Enter, interrupt and end of input draw a final line and return,
 * dropping any later keys of that read.
 */
#include "prompt/confirmprompt.h"

#include <vector>

#include "prompt/blockpainter.h"
#include "prompt/frames.h"

namespace rxsplit {

Error confirmPrompt(std::string_view question, Console* console, std::string* answer) {
  std::vector<std::string> typed;  // one UTF-8 character each
  std::size_t cursor = 0;
  BlockPainter painter(console);
  for (;;) {
    painter.draw({confirmationLine(question, typed, cursor)});
    for (const Key& key : console->readKeys()) {
      switch (key.kind) {
        case KeyKind::kCharacter:
          typed.insert(typed.begin() + static_cast<std::ptrdiff_t>(cursor), key.text);
          ++cursor;
          break;
        case KeyKind::kBackspace:
          if (cursor > 0) {
            // Stepping back first makes the erased element the one before the old cursor: with a,
            // b and cursor 2, b goes.
            --cursor;
            typed.erase(typed.begin() + static_cast<std::ptrdiff_t>(cursor));
          }
          break;
        case KeyKind::kLeft:
          if (cursor > 0) --cursor;
          break;
        case KeyKind::kRight:
          if (cursor < typed.size()) ++cursor;
          break;
        case KeyKind::kEnter:
          // The size is tested first, so an empty answer never reads typed[0].
          if (typed.size() == 1 && (typed[0] == "y" || typed[0] == "Y")) {
            painter.finish(confirmationAccepted(question, typed, cursor));
            *answer = typed[0];
            return Error();
          }
          painter.finish(confirmationDeclined(question));
          return Error::failure("");
        case KeyKind::kInterrupt:
          painter.finish("");
          return Error::failure("^C");
        case KeyKind::kEndOfInput:
          painter.finish("");
          return Error::failure("^D");
        case KeyKind::kStop:
          painter.suspend();
          break;
        case KeyKind::kUp:
        case KeyKind::kDown:
        case KeyKind::kOther:
        case KeyKind::kRedraw:
          break;
      }
    }
  }
}

}  // namespace rxsplit
