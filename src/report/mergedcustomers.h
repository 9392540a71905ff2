#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "report/sale.h"

namespace rxsplit {

/// Customer cells that give one store name although they differ in more
/// than ASCII case, spaces and punctuation: a store name keeps only ASCII
/// letters, digits and spaces, so "药房一" and "药房二" both give the store
/// "", and "Ωmega Pharmacy" and "mega Pharmacy" give "mega Pharmacy". Their
/// dispensings are merged into one store, as the store names say; the
/// operator is told, since two pharmacies may have become one.
class MergedCustomers {
 public:
  /// How many pairs are listed by name; the rest are counted.
  static constexpr std::size_t kListed = 2;

  /// A customer cell that gave the store of an earlier, different one.
  struct Pair {
    std::string first;  // the first cell that gave the store
    std::string other;
    std::string store;  // the store name both give
  };

  /// Looks at `cell`, a customer cell that gives the store `store` named
  /// `name`; the stores come numbered from 0 in the order they are first
  /// given. A cell may be looked at again: it counts once.
  void consider(std::string_view cell, StoreId store, std::string_view name);

  /// The number of pairs, listed or not.
  std::size_t count() const { return count_; }
  /// The first kListed pairs, in report order.
  const std::vector<Pair>& listed() const { return listed_; }

  /// The number of customers (cells that differ in more than ASCII case,
  /// spaces and punctuation) that give the empty store name, and the first
  /// of them.
  std::size_t emptyNamed() const { return emptyNamed_; }
  const std::string& firstEmptyNamed() const { return firstEmptyNamed_; }

 private:
  std::vector<std::string> firstCells_;  // by store
  // Each store's number and distinctText of its cells seen so far.
  std::unordered_set<std::string> seen_;
  std::size_t count_ = 0;
  std::vector<Pair> listed_;
  std::size_t emptyNamed_ = 0;
  std::string firstEmptyNamed_;
};

/// The notice for the operator, without timestamp and line end; empty when
/// `customers` holds no pair:
///   "March.csv: customers \"药房一\" and \"药房二\" give the same store name
///   \"\": their sales are merged"
/// A second pair follows the first after ", ", and after two pairs come
/// ", and N more". The report's name and the cells are shown as visibleName
/// and visibleQuoted show them.
std::string mergedCustomersNotice(const std::string& report, const MergedCustomers& customers);

/// The notice for the operator of the customers that give the empty store
/// name, whose sales all go to the purchase file `fileName`; without
/// timestamp and line end, empty when there are none:
///   "March.csv: customer \"药房\" gives an empty store name (no letter A to
///   Z or digit): its sales are in -purchases.csv"
///   "March.csv: 3 customers give an empty store name (no letter A to Z or
///   digit), the first \"药房一\": their sales share -purchases.csv"
/// Names and the cell are shown as visibleName and visibleQuoted show them.
std::string emptyStoreNameNotice(const std::string& report, const MergedCustomers& customers,
                                 const std::string& fileName);

}  // namespace rxsplit
