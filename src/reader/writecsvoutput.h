#pragma once

#include "error.h"
#include "reader/sale.h"

namespace rxsplit {

/// Writes CentralSales.csv in the working directory: a header line and one
/// line per sale, in list order. Returns the first failure to create, write,
/// flush or close the file.
Error MakeCSV(const SalesList& sales);

}  // namespace rxsplit
