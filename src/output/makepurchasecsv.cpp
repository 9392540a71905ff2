#include "output/makepurchasecsv.h"

#include <cstddef>
#include <utility>

#include "output/csvfile.h"
#include "output/saletexts.h"
#include "report/cleanstring.h"

namespace rxsplit {

std::string purchaseFileName(std::string_view storeName) {
  return cleanStringForFilename(storeName) += kPurchaseFileEnd;
}

PurchaseFiles purchaseFiles(const std::vector<std::string>& stores) {
  PurchaseFiles files;
  files.names.reserve(stores.size());
  files.fileOfStore.reserve(stores.size());
  std::unordered_map<std::string, std::size_t> fileByName;
  fileByName.reserve(stores.size());
  for (const std::string& store : stores) {
    std::string name = purchaseFileName(store);
    auto [entry, added] = fileByName.try_emplace(name, files.names.size());
    if (added) files.names.push_back(std::move(name));
    files.fileOfStore.try_emplace(store, entry->second);
  }
  return files;
}

Error MakePurchaseFiles(const SalesList& sales, const std::vector<std::string>& stores,
                        OutputSet* set) {
  // Stores whose names clean to the same file name share one file, written
  // once; otherwise each store's file would replace the one before it.
  const PurchaseFiles files = purchaseFiles(stores);
  const std::vector<std::string>& fileNames = files.names;
  constexpr std::size_t kNoFile = SIZE_MAX;
  std::vector<std::size_t> fileOfStoreId(sales.storeCount(), kNoFile);
  for (StoreId id = 0; id < sales.storeCount(); ++id) {
    auto entry = files.fileOfStore.find(sales.storeName(id));
    if (entry != files.fileOfStore.end()) fileOfStoreId[id] = entry->second;
  }

  // Every file's rows, the positions of its sales in list order, one after
  // the other in one array: four bytes per sale, counted out before they are
  // placed.
  std::vector<std::size_t> firstRow(fileNames.size() + 1, 0);
  for (const sale& s : sales) {
    if (std::size_t file = fileOfStoreId[s.store]; file != kNoFile) ++firstRow[file + 1];
  }
  for (std::size_t file = 0; file < fileNames.size(); ++file) firstRow[file + 1] += firstRow[file];
  std::vector<std::uint32_t> rows(firstRow.back());
  std::vector<std::size_t> next(firstRow.begin(), firstRow.end() - 1);
  for (std::size_t i = 0; i < sales.size(); ++i) {
    if (std::size_t file = fileOfStoreId[sales[i].store]; file != kNoFile) {
      rows[next[file]++] = static_cast<std::uint32_t>(i);
    }
  }

  Error first;
  std::size_t moreFailures = 0;
  for (std::size_t file = 0; file < fileNames.size(); ++file) {
    std::span<const std::uint32_t> fileRows(rows.data() + firstRow[file],
                                            firstRow[file + 1] - firstRow[file]);
    Error err = MakePurchaseCSV(fileNames[file], sales, fileRows, set);
    if (!err) continue;
    if (first) {
      ++moreFailures;
    } else {
      first = std::move(err);
    }
  }
  if (moreFailures == 1) {
    return Error::failure(first.message() + " (and 1 more purchase file could not be written)");
  }
  if (moreFailures > 1) {
    return Error::failure(first.message() + " (and " + std::to_string(moreFailures) +
                          " more purchase files could not be written)");
  }
  return first;
}

Error MakePurchaseCSV(const std::string& fileName, const SalesList& sales,
                      std::span<const std::uint32_t> rows, OutputSet* set) {
  SaleRecords records;
  // A store's sales lie scattered through the list: the one a few rows ahead
  // is asked for early, so that its memory is at hand when its turn comes.
  constexpr std::size_t kAhead = 8;
  return writeLaidOutCsvFile(fileName, set, {"Invoice", "DIN", "Pack Size", "Qty", "Invoice Date"},
                             rows.size(), SaleRecords::kMaxSize, [&](std::size_t i, char* out) {
                               if (i + kAhead < rows.size()) sales.prefetch(rows[i + kAhead]);
                               return records.writePurchase(sales[rows[i]], out);
                             });
}

}  // namespace rxsplit
