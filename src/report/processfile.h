#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "csv/csvreader.h"
#include "report/sale.h"

namespace rxsplit {

/// Reads the dispensing report `fName` (a name in the working directory)
/// into `sales`. Only names ending exactly in ".csv" are read; any other
/// gives "Unknown error occurred during file processing".
/// On any failure `sales` is left empty and the error says what went wrong
/// (the open, a CSV error with its line and column, or a report without a
/// header row naming the four columns).
Error ProcessFile(const std::string& fName, SalesList* sales);

/// Reads the report `filename` into `sales`, which it first empties. Records
/// before the first header row (one naming the customer, period, pill ID and
/// dispensed columns) are skipped; later records whose four cells convert
/// are data records, merged by (store, DIN, day) in report order, each new
/// sale numbered uniquely; any other record is scanned as a header again and
/// moves the columns it names.
/// On failure `sales` holds what was built before it, and the error is the
/// open's, the reader's, or, when no record names all four columns (an
/// empty file too), "FILENAME: no header row naming the columns Customer,
/// Period, Pill ID and Dispensed".
Error processCSV(const std::string& filename, SalesList* sales,
                 std::size_t blockSize = CsvReader::kDefaultBlockSize);

/// processCSV over any byte source; `filename` labels errors.
Error processReport(const std::string& filename, ByteSource* source, SalesList* sales,
                    std::size_t blockSize = CsvReader::kDefaultBlockSize);

/// The DIN cell, unchanged: an optional "+" or "-", then one or more ASCII
/// digits (leading zeros allowed) and nothing else, within 64 bits.
std::optional<std::int64_t> parseDin(std::string_view cell);

/// The quantity cell with every "," removed, as the nearest double:
/// - decimal: optional sign, digits with an optional point (at least one
///   digit), optional exponent "e"/"E" with optional sign and digits;
/// - hexadecimal: optional sign, "0x"/"0X", hex digits with an optional
///   point, and a mandatory "p"/"P" exponent of decimal digits;
/// - a single "_" only between two digits (of the mantissa or exponent);
/// - "inf" or "infinity" with optional sign, and "nan", in any letter case.
/// No space anywhere. A value beyond the largest double fails; one too small
/// for the smallest rounds to zero.
std::optional<double> parseQuantity(std::string_view cell);

}  // namespace rxsplit
