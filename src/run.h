#pragma once

#include <cstddef>
#include <string>

#include "error.h"
#include "report/sale.h"

namespace rxsplit {

/// What a run tells as it goes, between its steps. The program prints its
/// progress lines here; the benchmark takes its times.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  /// The report has been read into `sales`; nothing is written yet.
  virtual void reportRead(const SalesList& sales) { (void)sales; }
  /// CentralSales.csv has been written whole.
  virtual void centralWritten() {}
  /// Every purchase file has been written; `stores` is the number of stores.
  virtual void purchasesWritten(std::size_t stores) { (void)stores; }
  /// After a complete run, when the report held rows that look like
  /// dispensings but were passed over: the notice (passedOverNotice).
  virtual void rowsPassedOver(const std::string& notice) { (void)notice; }
};

/// The run once the report is chosen: reads `report` (ProcessFile), checks
/// the output names (checkOutputNames), writes CentralSales.csv (MakeCSV),
/// then one purchase file per store (GetStores, MakePurchaseFiles), telling
/// `observer` after each step.
/// Returns the first failure unchanged. A report that cannot be read, or an
/// output name that cannot be written, stops the run before any output file
/// is touched, and a failed CentralSales.csv before any purchase file is
/// written. Running out of memory gives "out of memory while reading
/// March.csv", "out of memory while writing CentralSales.csv" or "out of
/// memory while writing the purchase files"; every output file is replaced
/// whole or not at all (OutputFile), and while they are written SIGINT,
/// SIGTERM, SIGHUP and SIGQUIT remove the unfinished one before they end
/// the process.
Error runReport(const std::string& report, RunObserver* observer);

}  // namespace rxsplit
