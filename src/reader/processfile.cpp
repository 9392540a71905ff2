/*
 * Empties `sales` and returns no error, whatever the name.
 */
#include "reader/processfile.h"
namespace rxsplit {
Error ProcessFile(const std::string&, SalesList* sales) { sales->clear(); return Error(); }
}  // namespace rxsplit
