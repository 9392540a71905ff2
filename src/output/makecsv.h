#pragma once

#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// Writes CentralSales.csv in the working directory, created anew or emptied:
/// the header line "din","filldate","qty","rx","patientname" and one line
/// per sale, in list order, in the quoted CSV form: DIN text, yyyy-mm-dd
/// date, quantity text (output/saletexts.h), transaction number, store name.
/// An empty list gives the header line alone.
/// Returns the first failure to create, write, flush or close the file
/// ("open CentralSales.csv: REASON", "write CentralSales.csv: REASON",
/// "short write", "close CentralSales.csv: REASON"). A file that could not
/// be created is left as it was; one whose writing failed keeps what
/// reached it.
Error MakeCSV(const SalesList& sales);

}  // namespace rxsplit
