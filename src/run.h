#pragma once

#include <cstddef>
#include <string>

#include "error.h"
#include "process/secondthread.h"
#include "report/sale.h"

namespace rxsplit {

/// What a run tells as it goes, between its steps. The program prints its
/// progress lines here; the benchmark takes its times.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  /// An earlier run had stopped while putting its files in place, and its
  /// files were given their old content back (giveBackEarlierRun).
  virtual void earlierRunGivenBack() {}
  /// The report has been read into `sales`; nothing is written yet.
  virtual void reportRead(const SalesList& sales) { (void)sales; }
  /// CentralSales.csv is whole in its temporary; nothing is replaced yet.
  virtual void centralPrepared() {}
  /// Every purchase file is whole in its temporary; `stores` is the number
  /// of stores. Nothing is replaced yet.
  virtual void purchasesPrepared(std::size_t stores) { (void)stores; }
  /// CentralSales.csv is in place (told once all files are in place).
  virtual void centralWritten() {}
  /// Every purchase file is in place; `stores` is the number of stores.
  virtual void purchasesWritten(std::size_t stores) { (void)stores; }
  /// After a complete run, when the report held rows that look like
  /// dispensings but were passed over: the notice (passedOverNotice).
  virtual void rowsPassedOver(const std::string& notice) { (void)notice; }
  /// After a complete run (and the rows passed over), when customers that
  /// differ in more than ASCII case, spaces and punctuation gave one store:
  /// the notice (mergedCustomersNotice).
  virtual void customersMerged(const std::string& notice) { (void)notice; }
  /// After a complete run (and the customers merged), when customers gave
  /// the empty store name: the notice (emptyStoreNameNotice).
  virtual void emptyStoreNames(const std::string& notice) { (void)notice; }
};

/// The run once the report is chosen: takes the working folder's lock
/// (lockWorkingFolder: "another rxsplit run is using this folder; run again
/// when it has ended") and holds it to the end, gives back what an earlier
/// run left half put in place (giveBackEarlierRun, told to `observer`),
/// reads `report` (ProcessFile), checks the output names
/// (checkOutputNames), holds every other folder the outputs lead into,
/// prepares every output file as one OutputSet, writes CentralSales.csv
/// (MakeCSV) and one purchase file per store (GetStores,
/// MakePurchaseFiles), at the same time when `second` lends a second
/// thread, and puts them all in place, telling `observer` after each step.
/// Returns the first failure unchanged; until every file is whole no old
/// file is changed, and a failure or a signal that ends the run (see
/// CleanupOnFatalSignals) before the set stands gives every old file back
/// and removes every temporary. Running out of memory gives "out of memory
/// while reading March.csv", "out of memory while writing CentralSales.csv"
/// or "out of memory while writing the purchase files".
/// The files and every message are the same whether or not `second` has a
/// thread to lend.
Error runReport(const std::string& report, RunObserver* observer,
                const SecondThread& second = SecondThread());

}  // namespace rxsplit
