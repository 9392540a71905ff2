/*
 * Returns no error for every sales list.
 */
#include "reader/writecsvoutput.h"
namespace rxsplit {
Error MakeCSV(const SalesList&) { return Error(); }
}  // namespace rxsplit
