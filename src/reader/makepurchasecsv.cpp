#include "reader/makepurchasecsv.h"
namespace rxsplit {
Error MakePurchaseFiles(const SalesList&, const std::vector<std::string>&) { return Error(); }
}  // namespace rxsplit
