#pragma once

#include <string_view>

namespace rxsplit {

// The prompts' frames on a Windows console. Windows only.

/// Whether `handle` (a HANDLE) is a console's screen buffer.
bool isConsole(void* handle);

/// Draws `frame` on the console `handle` through the console's own calls:
/// the control sequences of escapes.h become cursor moves (ESC [ N A),
/// erased rows (ESC [ 2 K), the cursor's visibility (ESC [ ? 25 h and l) and
/// text attributes (ESC [ ... m: bold as bright, underline, red, green,
/// blue, 0 back to the attributes the console had at the first frame); other
/// sequences are dropped and only the text is written, as characters. A
/// console that keeps some sequences as text (Wine's keeps colours and the
/// cursor's visibility, and shows them once it redraws the screen) thus
/// shows the frame as one that carries them all out, and its screen holds
/// nothing but text. Returns false when a write of the frame's text fails
/// (the rest of the frame is then not drawn).
bool drawOnConsole(void* handle, std::string_view frame);

}  // namespace rxsplit
