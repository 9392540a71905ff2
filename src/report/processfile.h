#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytesource.h"
#include "csv/csvreader.h"
#include "error.h"
#include "process/secondthread.h"
#include "report/mergedcustomers.h"
#include "report/passedover.h"
#include "report/sale.h"

namespace rxsplit {

/// Reads the dispensing report `fileName` (a name in the working directory)
/// into `sales`. Only names ending exactly in ".csv" are read; any other
/// gives "Unknown error occurred during file processing".
/// On any failure `sales` is left empty and the error says what went wrong
/// (the open, a CSV error with its line and column, or a report without a
/// header row naming the four columns).
/// The records after the header row that were passed over though they look
/// like dispensings go to `passedOver` (emptied first).
/// When `second` lends a thread, records are found and converted on it while
/// this thread merges them in report order; the sales, the rows passed over
/// and every error are the same either way.
/// The customer cells that gave one store though they differ in more than
/// ASCII case, spaces and punctuation go to `mergedCustomers` (emptied
/// first) when it is given.
Error ProcessFile(const std::string& fileName, SalesList* sales, PassedOverRows* passedOver,
                  const SecondThread& second = SecondThread(false),
                  MergedCustomers* mergedCustomers = nullptr);

/// Reads the report `fileName` into `sales`, which it replaces. Records
/// before the first header row (one naming the customer, period, pill ID and
/// dispensed columns) are skipped; later records whose four cells convert
/// are data records, merged by (store, DIN, day) in report order, each new
/// sale numbered uniquely; any other record is scanned as a header again and
/// moves the columns it names.
/// On failure `sales` holds what was built before it, and the error is the
/// open's, the reader's, or, when no record
/// names all four columns (an empty file too), "FILENAME: no header row naming the columns
/// Customer, Period, Pill ID and Dispensed", "FILENAME: the file changed while it was being read"
/// (see FileSource::changedWhileRead; it takes the place of any other error), or checkQuantitySums'
/// when merged quantities add up beyond the largest number. A slash or dot date read month
/// first in a report that another date shows to be written day first gives dayFirstRefusal's
/// text (DayFirstDates). A folder gives folderRefusal's; a file refused, or giving no sale, whose
/// first bytes show it is no CSV text (shapeOf) gives shapeRefusal's instead of any other.
/// Names in errors are shown as visibleName shows them.
/// Records passed over after the header row that look like dispensings go
/// to `passedOver`, and customers merged into one store to
/// `mergedCustomers`, when they are given.
Error processCSV(const std::string& fileName, SalesList* sales,
                 std::size_t blockSize = CsvReader::kDefaultBlockSize,
                 PassedOverRows* passedOver = nullptr,
                 const SecondThread& second = SecondThread(false),
                 MergedCustomers* mergedCustomers = nullptr);

/// processCSV over any byte source; `fileName` labels errors.
Error processReport(const std::string& fileName, ByteSource* source, SalesList* sales,
                    std::size_t blockSize = CsvReader::kDefaultBlockSize,
                    PassedOverRows* passedOver = nullptr,
                    const SecondThread& second = SecondThread(false),
                    MergedCustomers* mergedCustomers = nullptr);

}  // namespace rxsplit
