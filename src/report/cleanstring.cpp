/*
 * Three filters that copy the wanted bytes of a text into a new string in one pass; cleanString
 * alone keeps spaces and then trims them.
 */
#include "report/cleanstring.h"

#include "text/ascii.h"

namespace rxsplit {

std::string cleanString(std::string_view str) {
  std::string out;
  out.reserve(str.size());
  for (unsigned char c : str) {
    if (isLetter(c) || isDigit(c) || c == ' ') out += static_cast<char>(c);
  }
  std::size_t first = out.find_first_not_of(' ');
  // Nothing but spaces is left, or nothing at all, as for "***". Going on would call substr with a
  // start past the end, which throws.
  if (first == std::string::npos) return {};
  std::size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

std::string cleanStringForFilename(std::string_view str) {
  std::string out;
  out.reserve(str.size());
  for (unsigned char c : str) {
    if (isLetter(c) || isDigit(c)) out += lower(c);
  }
  return out;
}

std::string cleanStringForComparison(std::string_view str) {
  std::string out;
  out.reserve(str.size());
  for (unsigned char c : str) {
    if (isLetter(c)) out += lower(c);
  }
  return out;
}

}  // namespace rxsplit
