#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"
#include "report/sale.h"

namespace rxsplit {

// The text of one field, as the output files write it.

/// The DIN text (SaleTexts::din).
std::string dinText(std::int64_t din);
/// The quantity text (SaleTexts::quantity).
std::string quantityText(double quantity);
/// The transaction number's text, "T" included (TransactionNumber::writeText).
std::string rxNumText(TransactionNumber number);

// The rules as written, plainly and slowly, to check the fast forms against.

/// "yyyy-mm-dd", always ten characters (year 0 gives "0000-...").
std::string periodDateText(std::chrono::year_month_day date);

/// The base transaction number without its "T", made as text: `storeNum`,
/// then `dayNum` in decimal, then the last two characters of the decimal
/// text of `din`; a DIN from 0 to 9 gives its digit padded to two ("7" gives
/// "07"), one from -9 to -1 gives "-" and its digit.
std::string invoiceBaseText(std::string_view storeNum, int dayNum, std::int64_t din);

/// invoiceBaseText with the digits of `storeName` (convertStringToDigits) and
/// the day of the year of `dispDate`. Fails as convertStringToDigits does.
Error storeInvoiceBaseText(std::int64_t idin, std::chrono::year_month_day dispDate,
                           std::string_view storeName, std::string* txNum);

}  // namespace rxsplit
