#pragma once

#include <string_view>

namespace rxsplit {

/// Has standard output and error, when they are a file or a pipe, take
/// line ends as they are written ("\n" alone), as on POSIX systems, where
/// this does nothing; a console is left as it is. Called once, first.
void writeLineEndsAsTheyAre();

/// Writes `text` to standard error whole, in one write where the system
/// takes it at once. A standard error that cannot be written is let be:
/// there is nowhere left to say so.
/// Async-signal-safe on POSIX, where the handler of a fatal signal uses it.
void writeStandardError(std::string_view text);

}  // namespace rxsplit
