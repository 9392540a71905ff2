#include "report/mergedcustomers.h"

#include "text/ascii.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

/// What tells customer cells apart beyond ASCII case, spaces and
/// punctuation: the ASCII letters lower-cased, the ASCII digits, and every
/// byte outside ASCII.
std::string distinctText(std::string_view cell) {
  std::string text;
  text.reserve(cell.size());
  for (char c : cell) {
    if (isLetter(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80) text += lower(c);
  }
  return text;
}

}  // namespace

void MergedCustomers::consider(std::string_view cell, StoreId store, std::string_view name) {
  std::string key = std::to_string(store);
  key += ':';
  key += distinctText(cell);
  if (!seen_.insert(std::move(key)).second) return;
  if (name.empty() && emptyNamed_++ == 0) firstEmptyNamed_ = cell;
  if (store >= firstCells_.size()) {
    firstCells_.resize(store + 1);
    firstCells_[store] = cell;
    return;
  }
  ++count_;
  if (listed_.size() < kListed) {
    listed_.push_back(Pair{firstCells_[store], std::string(cell), std::string(name)});
  }
}

std::string mergedCustomersNotice(const std::string& report, const MergedCustomers& customers) {
  if (customers.count() == 0) return {};
  std::string notice = visibleName(report) + ": ";
  bool first = true;
  for (const MergedCustomers::Pair& pair : customers.listed()) {
    if (!first) notice += ", ";
    first = false;
    notice += "customers " + visibleQuoted(pair.first) + " and " + visibleQuoted(pair.other) +
              " give the same store name " + visibleQuoted(pair.store);
  }
  // With three pairs, two are listed and this adds ", and 1 more".
  if (customers.count() > customers.listed().size()) {
    notice += ", and " + std::to_string(customers.count() - customers.listed().size()) + " more";
  }
  return notice + ": their sales are merged";
}

std::string emptyStoreNameNotice(const std::string& report, const MergedCustomers& customers,
                                 const std::string& fileName) {
  if (customers.emptyNamed() == 0) return {};
  const std::string first = visibleQuoted(customers.firstEmptyNamed());
  if (customers.emptyNamed() == 1) {
    return visibleName(report) + ": customer " + first +
           " gives an empty store name (no letter A to Z or digit): its sales are in " +
           visibleName(fileName);
  }
  return visibleName(report) + ": " + std::to_string(customers.emptyNamed()) +
         " customers give an empty store name (no letter A to Z or digit), the first " + first +
         ": their sales share " + visibleName(fileName);
}

}  // namespace rxsplit
