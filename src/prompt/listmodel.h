#pragma once

#include <cstddef>

namespace rxsplit {

/// The position of a scrolling selection list: `count` items, of which the
/// window shows `windowSize` from `start` on, and the `cursor` on one of
/// them. The moves keep the cursor inside the items and inside the window.
struct ListModel {
  std::size_t count = 0;       // at least 1
  std::size_t windowSize = 5;  // at least 1
  std::size_t start = 0;
  std::size_t cursor = 0;

  /// The cursor one item down, the window following it by one row; nothing
  /// at the last item.
  void next();

  /// The cursor one item up, the window following it; nothing at the first.
  void previous();

  /// The window one page down, stopping where its last row shows the last
  /// item; the cursor is pulled into the window, and goes to the last item
  /// when it stood on the window's new first row.
  void pageForward();

  /// The window one page up, stopping at the first item; a cursor below the
  /// window's new first row moves onto it.
  void pageBack();

  /// The index past the last item shown.
  std::size_t end() const;

  friend bool operator==(const ListModel&, const ListModel&) = default;
};

}  // namespace rxsplit
