#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "perioddate/perioddate.h"
#include "report/sale.h"

namespace rxsplit {

/// A sale as its texts, for tests: store name, yyyy-mm-dd date, DIN,
/// quantity, transaction number with its "T".
struct SaleFields {
  std::string storeName;
  std::string saleDate;
  std::int64_t din = 0;
  double quantity = 0;
  std::string rxNum;
};

/// The sales list of `fields`, in that order, with one store number per
/// distinct name. Aborts on a date or transaction number that does not read.
inline SalesList salesFromTexts(const std::vector<SaleFields>& fields) {
  SalesList sales;
  std::vector<std::string> names;
  for (const SaleFields& f : fields) {
    StoreId store = 0;
    while (store < names.size() && names[store] != f.storeName) ++store;
    if (store == names.size()) {
      names.push_back(f.storeName);
      sales.addStore(f.storeName);
    }
    std::optional<std::chrono::year_month_day> date = parsePeriodDate(f.saleDate);
    std::optional<TransactionNumber> rxNum =
        f.rxNum.starts_with("T") ? TransactionNumber::fromDigits(f.rxNum.substr(1)) : std::nullopt;
    if (!date || !rxNum) std::abort();
    auto day = static_cast<SaleDay>(std::chrono::sys_days(*date).time_since_epoch().count());
    sales.push_back(sale{store, day, f.din, f.quantity, *rxNum});
  }
  return sales;
}

}  // namespace rxsplit
