/*
 * Returns an empty list of stores for every sales list.
 */
#include "reader/getstores.h"
namespace rxsplit {
std::vector<std::string> GetStores(const SalesList&) { return {}; }
}  // namespace rxsplit
