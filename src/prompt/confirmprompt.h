#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "terminal/console.h"

namespace rxsplit {

/// The yes/no confirmation prompt with no default answer, run on
/// `console`: the line "? QUESTION? [y/N] " with the answer being typed,
/// redrawn after every key. Characters are inserted at the answer cursor;
/// Backspace, Left and Right edit; Enter judges the answer.
/// Returns no error, and the answer in `*answer`, when the answer is "y" or
/// "Y" alone; the final line then shows the question and the answer.
/// Otherwise `*answer` is left empty and the error is "" (declined: the
/// final line shows the failure icon and the question), "^C" on Ctrl-C or
/// "^D" on Ctrl-D or when the input ends (the final line is empty). The
/// cursor is hidden while the prompt runs and shown again on every outcome.
Error confirmPrompt(std::string_view question, Console* console, std::string* answer);

}  // namespace rxsplit
