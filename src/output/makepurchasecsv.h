#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "books/outputset.h"
#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// How every purchase file name ends.
inline constexpr std::string_view kPurchaseFileEnd = "-purchases.csv";

/// The purchase file name of a store: the store name after
/// cleanStringForFilename followed by kPurchaseFileEnd. An empty cleaned
/// name gives "-purchases.csv". Store names that differ only in letter
/// case, spaces or punctuation share one file name.
std::string purchaseFileName(std::string_view storeName);

/// The purchase files of a store list: every file name once, in the order
/// in which it first arises, and for each store name of the list the
/// position of its file in `names`.
struct PurchaseFiles {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> fileOfStore;
};

/// The purchase files of `stores` (as GetStores gives them).
PurchaseFiles purchaseFiles(const std::vector<std::string>& stores);

/// Writes one purchase file per file name of `stores` (as GetStores gives
/// them) into the working directory, in the order of purchaseFiles,
/// each as part of `set` when it is given (prepared for those names). A file holds the header line
/// and the sales of every store of `stores` that maps to its name, in the order of `sales`; sales
/// of other stores are left out. Every file is attempted even when one
/// fails. Returns the first failure's text (see MakePurchaseCSV), followed
/// by " (and 1 more purchase file could not be written)" or " (and N more
/// purchase files could not be written)" when later files failed too.
Error MakePurchaseFiles(const SalesList& sales, const std::vector<std::string>& stores,
                        OutputSet* set = nullptr);

/// Writes the purchase file `fileName`, replaced whole (see OutputFile), as
/// part of `set` when it is given: the header
/// line "Invoice","DIN","Pack Size","Qty","Invoice Date" and one line per
/// sale of `sales` at the positions `rows`, in that order, in the quoted CSV
/// form: transaction number, DIN text, "1", quantity text, yyyy-mm-dd date.
/// Returns the first failure to create, write, flush or close the file
/// ("open NAME: REASON", "write NAME: REASON", "short write", "close NAME:
/// REASON", "rename NAME: REASON"). On failure the old file is left exactly
/// as it was.
Error MakePurchaseCSV(const std::string& fileName, const SalesList& sales,
                      std::span<const std::uint32_t> rows, OutputSet* set = nullptr);

}  // namespace rxsplit
