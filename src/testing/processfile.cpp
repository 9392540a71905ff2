/*
 * Calls the three-argument ProcessFile with a local list for the passed-over rows, then drops that
 * list.
 */
#include "testing/processfile.h"

#include "report/passedover.h"
#include "report/processfile.h"

namespace rxsplit {

Error ProcessFile(const std::string& fileName, SalesList* sales) {
  PassedOverRows ignored;
  return ProcessFile(fileName, sales, &ignored);
}

}  // namespace rxsplit
