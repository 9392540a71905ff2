#pragma once

#include <cstddef>
#include <string_view>

namespace rxsplit {

/// The number of terminal columns `codePoint` occupies: 2 for East Asian
/// wide and fullwidth characters (CJK, Hangul, most emoji), 0 for combining
/// marks, zero-width characters and controls, 1 for everything else.
int characterColumns(char32_t codePoint);

/// The screen rows that `line`, a line of a prompt's block, takes on a
/// terminal `width` columns wide: at least one. Control sequences (ESC "["
/// ... final byte, such as the styles) take no column, characters take
/// `characterColumns`, and a byte that is not well-formed UTF-8 takes one
/// (the terminal shows a replacement character). The characters are laid out
/// as the terminal does it, one by one: a character that does not fit in what
/// is left of a row starts the next one, so a wide character never straddles
/// the margin and leaves the last column blank. A line that fills the last
/// column exactly takes no extra row. `width` 0 means unknown: one row.
std::size_t rowsFor(std::string_view line, std::size_t width);

}  // namespace rxsplit
