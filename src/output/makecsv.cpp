#include "output/makecsv.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "output/csvfile.h"
#include "output/saletexts.h"

namespace rxsplit {

Error MakeCSV(const SalesList& sales, OutputSet* set) {
  // Every field but the store name is plain as SaleTexts makes it; the names
  // are looked at once each, not once per sale.
  bool storeNamesPlain = true;
  std::size_t longestStoreName = 0;
  for (StoreId id = 0; id < sales.storeCount(); ++id) {
    storeNamesPlain = storeNamesPlain && isPlainField(sales.storeName(id));
    longestStoreName = std::max(longestStoreName, sales.storeName(id).size());
  }
  const std::initializer_list<std::string_view> header = {"din", "filldate", "qty", "rx",
                                                          "patientname"};
  if (storeNamesPlain) {
    SaleRecords records;
    return writeLaidOutCsvFile(kCentralSalesName, set, header, sales.size(),
                               SaleRecords::kMaxSize + longestStoreName,
                               [&](std::size_t row, char* out) {
                                 const sale& s = sales[row];
                                 return records.writeCentral(s, sales.storeName(s), out);
                               });
  }
  SaleTexts texts;
  return writeCsvFile(kCentralSalesName, set, header, sales.size(), [&](std::size_t row) {
    const sale& s = sales[row];
    texts.set(s);
    return std::array<std::string_view, 5>{texts.din(), texts.date(), texts.quantity(),
                                           texts.rxNum(), sales.storeName(s)};
  });
}

}  // namespace rxsplit
