#pragma once

#include <string>

#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// ProcessFile without the rows passed over.
Error ProcessFile(const std::string& fileName, SalesList* sales);

}  // namespace rxsplit
