#pragma once

#include <string>
#include <vector>

#include "report/sale.h"

namespace rxsplit {

/// The distinct store names of `sales`, compared byte for byte, in order of
/// first appearance. The empty name is a store like any other.
std::vector<std::string> GetStores(const SalesList& sales);

}  // namespace rxsplit
