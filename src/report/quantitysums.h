#pragma once

#include <string>

#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// Every quantity the reader takes is finite, so a sale whose quantity is
/// not has merged quantities whose sum overflowed. Such a sum must not reach
/// the books as "+Inf": fails with, for the first such sale,
///   "March.csv: the quantities of store \"Main St\", DIN 2245678, day
///   2020-03-02 add up beyond the largest number"
/// (`report` and the store name as visibleName and visibleQuoted show them).
Error checkQuantitySums(const std::string& report, const SalesList& sales);

}  // namespace rxsplit
