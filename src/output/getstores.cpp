#include "output/getstores.h"

#include <string_view>
#include <unordered_set>

namespace rxsplit {

std::vector<std::string> GetStores(const SalesList& sales) {
  std::vector<std::string> stores;
  std::unordered_set<std::string_view> seen;
  for (const sale& s : sales) {
    if (seen.insert(s.storeName).second) stores.push_back(s.storeName);
  }
  return stores;
}

}  // namespace rxsplit
