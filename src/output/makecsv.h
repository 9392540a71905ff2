#pragma once

#include <cstdint>
#include <string>

#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// The central sales file's name.
inline const std::string kCentralSalesName = "CentralSales.csv";

/// Writes CentralSales.csv in the working directory, replaced whole (see
/// OutputFile):
/// the header line "din","filldate","qty","rx","patientname" and one line
/// per sale, in list order, in the quoted CSV form. An empty list gives the
/// header line alone.
/// Returns the first failure to create, write, flush or close the file
/// ("open CentralSales.csv: REASON", "write CentralSales.csv: REASON",
/// "short write", "close CentralSales.csv: REASON", "rename
/// CentralSales.csv: REASON"). On failure the old file is left exactly as it
/// was.
Error MakeCSV(const SalesList& sales);

/// The DIN as written in the output files: its decimal digits, "-" before a
/// negative value, no leading zeros ("0" for zero).
std::string dinText(std::int64_t din);

/// The quantity as written in the output files: fixed-point with exactly one
/// digit after the point, rounded from the exact binary value to the nearest
/// tenth, halfway cases to the even digit (2.25 gives "2.2", 2.35 gives
/// "2.4", 99.95 gives "100.0"). Every integer digit is written, never an
/// exponent. A negative value keeps its "-" even when it rounds to zero, as
/// does negative zero ("-0.0"). Not-a-number is "NaN", the infinities are
/// "+Inf" and "-Inf". Independent of the locale.
std::string quantityText(double quantity);

}  // namespace rxsplit
