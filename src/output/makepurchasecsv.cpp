#include "output/makepurchasecsv.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

#include "csv/csvwriter.h"
#include "files/outputfile.h"
#include "report/cleanstring.h"
#include "output/makecsv.h"

namespace rxsplit {

std::string purchaseFileName(std::string_view storeName) {
  return cleanStringForFilename(storeName) + "-purchases.csv";
}

Error MakePurchaseFiles(const SalesList& sales, const std::vector<std::string>& stores) {
  struct PurchaseFile {
    std::string name;
    std::vector<const sale*> rows;
  };
  // Stores whose names clean to the same file name share one file, written
  // once; otherwise each store's file would replace the one before it.
  std::vector<PurchaseFile> files;
  std::unordered_map<std::string, std::size_t> fileByName;
  std::unordered_map<std::string_view, std::size_t> fileByStore;
  for (const std::string& store : stores) {
    std::string name = purchaseFileName(store);
    auto [entry, added] = fileByName.try_emplace(name, files.size());
    if (added) files.push_back({std::move(name), {}});
    fileByStore.try_emplace(store, entry->second);
  }
  for (const sale& s : sales) {
    auto entry = fileByStore.find(s.storeName);
    if (entry != fileByStore.end()) files[entry->second].rows.push_back(&s);
  }

  Error first;
  std::size_t moreFailures = 0;
  for (const PurchaseFile& file : files) {
    Error err = MakePurchaseCSV(file.name, file.rows);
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

Error MakePurchaseCSV(const std::string& fileName, std::span<const sale* const> rows) {
  OutputFile csvfile;
  if (Error err = csvfile.create(fileName)) return err;
  CsvWriter writer(csvfile);
  if (Error err = writer.writeRecord({"Invoice", "DIN", "Pack Size", "Qty", "Invoice Date"})) {
    return err;
  }
  // A store's sales lie scattered through the list: ask for the ones a few
  // rows ahead early, so that their memory is at hand when their turn comes.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i + kAhead < rows.size()) {
      const char* ahead = reinterpret_cast<const char*>(rows[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + sizeof(sale) - 1);
    }
    const sale* s = rows[i];
    std::string din = dinText(s->din);
    std::string qty = quantityText(s->quantity);
    if (Error err = writer.writeRecord({s->rxNum, din, "1", qty, s->saleDate})) return err;
  }
  return csvfile.finish();
}

}  // namespace rxsplit
