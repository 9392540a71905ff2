#pragma once

#include "books/outputset.h"
#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// The central sales file's name.
inline const std::string kCentralSalesName = "CentralSales.csv";

/// Writes CentralSales.csv in the working directory, replaced whole (see
/// OutputFile), as part of `set` when it is given (prepared for the name):
/// the header line "din","filldate","qty","rx","patientname" and one line
/// per sale, in list order, in the quoted CSV form: DIN text, yyyy-mm-dd
/// date, quantity text (output/saletexts.h), transaction number, store name.
/// An empty list gives the header line alone.
/// Returns the first failure to create, write, flush or close the file
/// ("open CentralSales.csv: REASON", "write CentralSales.csv: REASON",
/// "short write", "close CentralSales.csv: REASON", "rename
/// CentralSales.csv: REASON"). On failure the old file is left exactly as it
/// was.
Error MakeCSV(const SalesList& sales, OutputSet* set = nullptr);

}  // namespace rxsplit
