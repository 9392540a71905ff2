#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "terminal/console.h"

namespace rxsplit {

/// The scrolling selection list, run on `console`: a help line, the line
/// "? LABEL: " and `windowSize` rows of `items` at most, the cursor starting
/// on `items[cursor]`. Down/"j" and Up/"k" move the cursor, Right/"l" and
/// Left/"h" page; any other key redraws the list unchanged. `items` must not
/// be empty and `cursor` must be one of its indexes.
/// On Enter returns no error with the item under the cursor in `*index` and
/// `*text`; the final line shows it. Otherwise `*index` and `*text` are left
/// unchanged and the error is "^C" on Ctrl-C or "^D" on Ctrl-D or when the
/// input ends (the final line is empty). The cursor is hidden while the
/// list runs and shown again on every outcome.
Error selectPrompt(std::string_view label, const std::vector<std::string>& items,
                   std::size_t windowSize, std::size_t cursor, Console* console, std::size_t* index,
                   std::string* text);

}  // namespace rxsplit
