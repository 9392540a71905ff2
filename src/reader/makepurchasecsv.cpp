/*
 * Sorts sales into one purchase file per cleaned store name and writes each file as CSV.
 * MakePurchaseFiles first maps stores to files, then gathers pointers to the matching sales in
 * list order, and only then calls MakePurchaseCSV for each file. The pointers and string views
 * refer to the caller's sales and stores, which must stay unchanged during the call.
 */
#include "reader/makepurchasecsv.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

#include "csvout/csvwriter.h"
#include "csvout/outputfile.h"
#include "reader/cleanstring.h"
#include "reader/writecsvoutput.h"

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
    // The index is the place the new file will take in `files`, so a push must follow exactly when
    // the name was added. The map keeps its own copy of the name, which leaves the original free
    // to be moved.
    auto [entry, added] = fileByName.try_emplace(name, files.size());
    if (added) files.push_back({std::move(name), {}});
    // For a second store with the same file name, entry->second is the earlier file's index, so
    // both stores' rows land there.
    fileByStore.try_emplace(store, entry->second);
  }
  for (const sale& s : sales) {
    auto entry = fileByStore.find(s.storeName);
    // Sales of a store that is not in `stores` are left out.
    if (entry != fileByStore.end()) files[entry->second].rows.push_back(&s);
  }

  Error first;
  std::size_t moreFailures = 0;
  // A store without sales still gets a file, holding just the header.
  for (const PurchaseFile& file : files) {
    Error err = MakePurchaseCSV(file.name, file.rows);
    if (!err) continue;
    // Only the first error keeps its text; later ones are counted. Three failures give the first
    // message with "(and 2 more purchase files could not be written)".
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
  for (const sale* s : rows) {
    std::string din = dinText(s->din);
    std::string qty = quantityText(s->quantity);
    if (Error err = writer.writeRecord({s->rxNum, din, "1", qty, s->saleDate})) return err;
  }
  // The result of finish decides the outcome, so a file counts as written only once that step
  // succeeds too.
  return csvfile.finish();
}

}  // namespace rxsplit
