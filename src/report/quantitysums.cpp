/*
 * Scans the sales in list order and stops at the first non-finite quantity, so an empty list
 * passes.
 */
#include "report/quantitysums.h"

#include <cmath>

#include "text/visibletext.h"

namespace rxsplit {

Error checkQuantitySums(const std::string& report, const SalesList& sales) {
  for (const sale& s : sales) {
    // NaN fails this test just as either infinity does.
    if (std::isfinite(s.quantity)) continue;
    return Error::failure(visibleName(report) + ": the quantities of store " +
                          visibleQuoted(sales.storeName(s)) + ", DIN " + std::to_string(s.din) +
                          ", day " + dayText(s.saleDate) + " add up beyond the largest number");
  }
  return {};
}

}  // namespace rxsplit
