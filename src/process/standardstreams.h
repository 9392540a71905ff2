#pragma once

#include <string_view>

namespace rxsplit {

/// Writes `text` to standard error whole, in one write where the system
/// takes it at once. A standard error that cannot be written is let be:
/// there is nowhere left to say so.
void writeStandardError(std::string_view text);

}  // namespace rxsplit
