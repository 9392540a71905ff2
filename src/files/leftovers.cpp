#include "files/leftovers.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "files/directory.h"
#include "files/temporaryname.h"

namespace rxsplit {

namespace {

constexpr std::size_t kRandomPart = 6;

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

void removeLeftoverTemporaries(const std::vector<std::string>& outputNames) {
  // What the maker puts before the random part, its cut of long names
  // included: one name made for each output, less those characters.
  std::unordered_set<std::string> prefixes;
  for (const std::string& output : outputNames) {
    std::string made = temporaryNameBeside("", output, 0);
    made.resize(made.size() - kRandomPart);
    prefixes.insert(std::move(made));
  }
  std::vector<std::string> entries;
  if (listWorkingDirectory(&entries)) return;
  for (const std::string& entry : entries) {
    if (entry.size() <= kRandomPart || entry[0] != '.') continue;
    const auto randomPart = entry.end() - kRandomPart;
    if (!std::all_of(randomPart, entry.end(), isLetterOrDigit)) continue;
    if (prefixes.count(std::string(entry.begin(), randomPart)) == 0) continue;
    [[maybe_unused]] Error ignored = removeFromWorkingDirectory(entry);
  }
}

}  // namespace rxsplit
