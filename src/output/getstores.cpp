#include "output/getstores.h"

namespace rxsplit {

std::vector<std::string> GetStores(const SalesList& sales) {
  // Distinct store numbers are distinct names.
  std::vector<std::string> stores;
  std::vector<bool> seen(sales.storeCount(), false);
  for (const sale& s : sales) {
    if (seen[s.store]) continue;
    seen[s.store] = true;
    stores.push_back(sales.storeName(s));
  }
  return stores;
}

}  // namespace rxsplit
