#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rxsplit {

/// One sale: every dispensing of one store, DIN and day in the report,
/// merged. The reader creates sales; the writers only read them.
struct sale {
  std::string storeName;    // customer cell after cleanString; may be empty
  std::string saleDate;     // yyyy-mm-dd
  std::int64_t din = 0;     // value of the DIN cell; leading zeros not kept
  double quantity = 0;      // sum of the merged quantities, in report order
  std::string rxNum;        // "T" followed by digits, unique in the list
};

/// Sales in the order each (store, DIN, day) first occurs in the report.
using SalesList = std::vector<sale>;

}  // namespace rxsplit
