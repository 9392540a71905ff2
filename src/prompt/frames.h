#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/listmodel.h"

namespace rxsplit {

// The text of each line the prompts draw, styles included, without line
// ends. Caller-given texts (question, label, items) are shown through
// `visibleText`, so control bytes in a file name are drawn harmlessly.

/// The answer with the answer cursor mark (U+2588): in place of the
/// character at `cursor`, or after the answer when `cursor` is at its end.
/// `answer` holds one UTF-8 character per element.
std::string answerWithMark(const std::vector<std::string>& answer, std::size_t cursor);

/// The confirmation prompt's line while the answer is edited:
/// "? QUESTION? [y/N] ANSWER", the icon blue and bold, the question bold,
/// the hint faint.
std::string confirmationLine(std::string_view question, const std::vector<std::string>& answer,
                             std::size_t cursor);

/// The final line after a yes: "QUESTION: ANSWER", question and colon faint,
/// the answer as shown while editing.
std::string confirmationAccepted(std::string_view question, const std::vector<std::string>& answer,
                                 std::size_t cursor);

/// The final line after any other answer: "x QUESTION: ", the icon red and
/// bold, question and colon bold.
std::string confirmationDeclined(std::string_view question);

/// The selection list's block: the help line, the label line, then one row
/// per item of the window, with the scroll marks and the cursor row.
std::vector<std::string> selectionBlock(std::string_view label,
                                        const std::vector<std::string>& items,
                                        const ListModel& list);

/// The final line after a choice: "v ITEM", the icon green, the item faint.
std::string selectionChosen(std::string_view item);

}  // namespace rxsplit
