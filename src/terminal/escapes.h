#pragma once

#include <string>
#include <string_view>

namespace rxsplit {

// Every control sequence the prompts send, in one place. All are ECMA-48.
inline constexpr std::string_view kCursorHide = "\x1b[?25l";  // reset cursor-visible mode
inline constexpr std::string_view kCursorShow = "\x1b[?25h";  // set cursor-visible mode
inline constexpr std::string_view kCursorUp = "\x1b[1A";      // up one row, same column
inline constexpr std::string_view kEraseLine = "\x1b[2K";     // erase the whole row
inline constexpr std::string_view kStyleReset = "\x1b[0m";    // SGR: all styles off

// Select Graphic Rendition parameters.
inline constexpr std::string_view kBold = "\x1b[1m";
inline constexpr std::string_view kFaint = "\x1b[2m";
inline constexpr std::string_view kUnderline = "\x1b[4m";
inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kBlue = "\x1b[34m";

/// `text` behind the style sequence `style` and followed by the reset
/// sequence, which is not added twice when `text` already ends in it.
inline std::string styled(std::string_view style, std::string_view text) {
  std::string out(style);
  out += text;
  if (!out.ends_with(kStyleReset)) out += kStyleReset;
  return out;
}

/// `text` in two styles: both sequences, then one reset.
inline std::string styled(std::string_view first, std::string_view second, std::string_view text) {
  std::string both(first);
  both += second;
  return styled(both, text);
}

}  // namespace rxsplit
