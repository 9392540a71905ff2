#include "output/outputnames.h"

#include <optional>

#include "books/fileidentity.h"
#include "output/makecsv.h"
#include "output/makepurchasecsv.h"
#include "report/cleanstring.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

Error checkNotTheReport(const std::string& report, const std::string& output) {
  if (!sameFile(report, output)) return {};
  return Error::failure(visibleName(output) +
                        " would overwrite the report being read; rename the report and run again");
}

}  // namespace

Error checkOutputNames(const std::string& report, const std::vector<std::string>& stores) {
  if (Error err = checkNotTheReport(report, kCentralSalesName)) return err;
  if (!fullPathFits(kCentralSalesName)) {
    return Error::failure(kCentralSalesName + " makes a file path too long for this folder");
  }
  // Asked once for all stores; without an answer, only the full-path check limits the length.
  std::optional<std::size_t> longest = longestNameIn(".");
  for (const std::string& store : stores) {
    std::string name = purchaseFileName(store);
    // A name exactly as long as the limit passes: with 255, a 241-byte store plus 14 bytes fits.
    if ((longest && name.size() > *longest) || !fullPathFits(name)) {
      return Error::failure("store name " + visibleQuoted(store) +
                            " makes a purchase file name too long for this folder");
    }
    // Comes after the length check, so a name the folder cannot hold is never compared as a file.
    if (Error err = checkNotTheReport(report, name)) return err;
  }
  return {};
}

bool isOutputName(std::string_view name) {
  if (name == kCentralSalesName) return true;
  if (name.size() < kPurchaseFileEnd.size() ||
      name.substr(name.size() - kPurchaseFileEnd.size()) != kPurchaseFileEnd) {
    return false;
  }
  // A store part that cleaning leaves as it is can come from a store name.
  const std::string_view store = name.substr(0, name.size() - kPurchaseFileEnd.size());
  return cleanStringForFilename(store) == store;
}

}  // namespace rxsplit
