#include "files/leftovers.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "files/swapprimitives.h"
#include "files/temporaryname.h"

namespace rxsplit {

namespace {

constexpr std::size_t kRandomPart = 6;
constexpr std::string_view kCentralSales = "CentralSales.csv";
constexpr std::string_view kPurchaseEnd = "-purchases.csv";

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/// What the maker puts before the random part for `output`, its cut of long
/// names included.
std::string prefixOf(std::string_view output) {
  std::string made = temporaryNameBeside("", output, 0);
  made.resize(made.size() - kRandomPart);
  return made;
}

/// Whether `prefix` ("." NAME ".") is that of CentralSales.csv or of a
/// purchase file, whatever the store: the program's own names, which no
/// other file of the operator's is expected to take.
bool ownPattern(std::string_view prefix) {
  if (prefix.size() < 3) return false;
  const std::string_view name = prefix.substr(1, prefix.size() - 2);
  return name == kCentralSales || (name.size() > kPurchaseEnd.size() &&
                                   name.substr(name.size() - kPurchaseEnd.size()) == kPurchaseEnd);
}

}  // namespace

void removeLeftovers(const std::string& folder, const std::vector<std::string>& outputNames) {
  std::unordered_set<std::string> prefixes;
  for (const std::string& output : outputNames) prefixes.insert(prefixOf(output));
  std::vector<std::string> entries;
  if (listFolder(folder, &entries)) return;
  for (const std::string& entry : entries) {
    if (entry.size() <= kRandomPart + 2 || entry[0] != '.') continue;
    const auto randomPart = entry.end() - kRandomPart;
    if (!std::all_of(randomPart, entry.end(), isLetterOrDigit)) continue;
    const std::string prefix(entry.begin(), randomPart);
    if (prefix.back() != '.') continue;
    if (prefixes.count(prefix) == 0 && !ownPattern(prefix)) continue;
    [[maybe_unused]] Error ignored = removeName(folder + entry, entry);
  }
}

}  // namespace rxsplit
