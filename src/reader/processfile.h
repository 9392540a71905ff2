#pragma once

#include <string>

#include "error.h"
#include "reader/sale.h"

namespace rxsplit {

/// Reads the dispensing report `fName` (a name in the working directory)
/// into `sales`. Only names ending exactly in ".csv" are read; any other
/// gives "Unknown error occurred during file processing".
/// On any failure `sales` is left empty and the error says what went wrong
/// (the open, a CSV error with its line and column, or a report without a
/// header row naming the four columns).
Error ProcessFile(const std::string& fName, SalesList* sales);

}  // namespace rxsplit
