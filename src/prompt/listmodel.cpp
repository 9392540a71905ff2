/*
 * Moves the cursor and window with unsigned arithmetic, whose subtractions rest on a comparison
 * made first or on `count` being at least 1.
 */
#include "prompt/listmodel.h"

#include <algorithm>

namespace rxsplit {

void ListModel::next() {
  if (cursor + 1 < count) ++cursor;
  if (cursor >= start + windowSize) start = cursor + 1 - windowSize;
}

void ListModel::previous() {
  if (cursor > 0) --cursor;
  if (cursor < start) start = cursor;
}

void ListModel::pageForward() {
  start = count < windowSize ? 0 : std::min(start + windowSize, count - windowSize);
  // Tests the new start: with 12 items, a window at 7 cannot move, so a cursor on 7 goes to 11.
  if (cursor == start) {
    cursor = count - 1;
  } else if (cursor < start) {
    cursor = start;
  }
}

void ListModel::pageBack() {
  start = start > windowSize ? start - windowSize : 0;
  if (start < cursor) cursor = start;
}

std::size_t ListModel::end() const { return std::min(start + windowSize, count); }

}  // namespace rxsplit
