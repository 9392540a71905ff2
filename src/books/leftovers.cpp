#include "books/leftovers.h"
#include "files/directory.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "books/ownfile.h"
#include "books/swapjournal.h"
#include "books/swapprimitives.h"
#include "books/temporaryname.h"

namespace rxsplit {

namespace {

/// Whether `base`, as a temporary's name holds it, is that of a name
/// `outputs` holds.
bool isBaseOfOutput(std::string_view base, const FolderOutputs& outputs) {
  // A long purchase file name keeps the shape of one through the cut.
  if (outputs.holds(base)) return true;
  return std::any_of(outputs.ledTo.begin(), outputs.ledTo.end(),
                     [&](const std::string& name) { return baseInTemporaryName(name) == base; });
}

}  // namespace

void removeLeftovers(const std::string& folder, const FolderOutputs& outputs) {
  std::vector<std::string> entries;
  if (listFolder(folder, &entries)) return;
  if (std::find(entries.begin(), entries.end(), kSwapJournalName) != entries.end()) return;
  for (const std::string& entry : entries) {
    const std::optional<std::string_view> base = baseOfTemporaryName(entry);
    if (!base || !isBaseOfOutput(*base, outputs)) continue;
    const std::string path = folder + entry;
    if (!isOwnRegularFile(path)) continue;
    [[maybe_unused]] Error ignored = removeName(path, entry);
  }
}

}  // namespace rxsplit
