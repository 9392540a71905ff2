#include "run.h"

#include <new>
#include <optional>
#include <vector>

#include "files/outputfile.h"
#include "output/getstores.h"
#include "output/makecsv.h"
#include "output/makepurchasecsv.h"
#include "output/outputnames.h"
#include "process/signals.h"
#include "report/passedover.h"
#include "report/processfile.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

Error outOfMemory(const std::string& what) {
  return Error::failure("out of memory while " + what);
}

}  // namespace

Error runReport(const std::string& report, RunObserver* observer) {
  // Carrying on after a report that could not be read would empty
  // CentralSales.csv.
  SalesList sales;
  PassedOverRows passedOver;
  try {
    if (Error err = ProcessFile(report, &sales, &passedOver)) return err;
  } catch (const std::bad_alloc&) {
    return outOfMemory("reading " + visibleName(report));
  }
  observer->reportRead(sales);

  std::vector<std::string> stores;
  try {
    stores = GetStores(sales);
  } catch (const std::bad_alloc&) {
    return outOfMemory("reading " + visibleName(report));
  }
  if (Error err = checkOutputNames(report, stores)) return err;

  // From here on a signal that ends the run removes the output file being
  // written, so the old one stays whole.
  CleanupOnFatalSignals removeTemporaryOnSignal(removeUnfinishedOutput);
  try {
    if (Error err = MakeCSV(sales)) return err;
  } catch (const std::bad_alloc&) {
    return outOfMemory("writing " + kCentralSalesName);
  }
  observer->centralWritten();

  try {
    if (Error err = MakePurchaseFiles(sales, stores)) return err;
  } catch (const std::bad_alloc&) {
    return outOfMemory("writing the purchase files");
  }
  observer->purchasesWritten(stores.size());
  if (passedOver.count() > 0) observer->rowsPassedOver(passedOverNotice(report, passedOver));
  return {};
}

}  // namespace rxsplit
