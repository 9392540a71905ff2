#include "books/fileidentity.h"

#include "books/swapprimitives.h"

namespace rxsplit {

bool sameFile(const std::string& a, const std::string& b) {
  const std::string identity = identityOf(a);
  return !identity.empty() && identity == identityOf(b);
}

}  // namespace rxsplit
