/*
 * Writes the central file by handing writeCsvFile the header and a function that gives the five
 * fields of one row, so opening, buffering and finishing stay there.
 */
#include "output/makecsv.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "output/csvfile.h"
#include "output/saletexts.h"

namespace rxsplit {

Error MakeCSV(const SalesList& sales, OutputSet* set) {
  SaleTexts texts;
  return writeCsvFile(kCentralSalesName, set, {"din", "filldate", "qty", "rx", "patientname"},
                      sales.size(), [&](std::size_t row) {
                        const sale& s = sales[row];
                        // One SaleTexts serves all rows, as each record is written before the next
                        // is asked for.
                        texts.set(s);
                        return std::array<std::string_view, 5>{texts.din(), texts.date(),
                                                               texts.quantity(), texts.rxNum(),
                                                               sales.storeName(s)};
                      });
}

}  // namespace rxsplit
