#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "reader/sale.h"

namespace rxsplit {

/// Writes one purchase file per store of `stores` (as GetStores gives them)
/// into the working directory. Every file is attempted even when one fails;
/// the error is the first failure's text, telling how many more failed.
Error MakePurchaseFiles(const SalesList& sales, const std::vector<std::string>& stores);

}  // namespace rxsplit
