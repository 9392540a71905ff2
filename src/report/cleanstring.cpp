#include "report/cleanstring.h"

namespace rxsplit {

namespace {

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
char lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

}  // namespace

std::string cleanString(std::string_view str) {
  std::string out;
  out.reserve(str.size());
  for (unsigned char c : str) {
    if (isLetter(c) || isDigit(c) || c == ' ') out += static_cast<char>(c);
  }
  std::size_t first = out.find_first_not_of(' ');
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
