#include "run.h"

#include <vector>

#include "output/getstores.h"
#include "output/makecsv.h"
#include "output/makepurchasecsv.h"
#include "report/processfile.h"

namespace rxsplit {

Error runReport(const std::string& report, RunObserver* observer) {
  // Carrying on after a report that could not be read would empty
  // CentralSales.csv.
  SalesList sales;
  PassedOverRows passedOver;
  if (Error err = ProcessFile(report, &sales, &passedOver)) return err;
  observer->reportRead(sales);

  if (Error err = MakeCSV(sales)) return err;
  observer->centralWritten();

  std::vector<std::string> stores = GetStores(sales);
  if (Error err = MakePurchaseFiles(sales, stores)) return err;
  observer->purchasesWritten(stores.size());
  if (passedOver.count() > 0) observer->rowsPassedOver(passedOverNotice(report, passedOver));
  return {};
}

}  // namespace rxsplit
