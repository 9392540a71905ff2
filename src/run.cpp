#include "run.h"

#include <new>
#include <vector>

#include "books/cleanuplist.h"
#include "books/folderlock.h"
#include "books/leftovers.h"
#include "books/outputfile.h"
#include "books/outputset.h"
#include "output/getstores.h"
#include "output/makecsv.h"
#include "output/makepurchasecsv.h"
#include "output/outputnames.h"
#include "process/secondthread.h"
#include "process/signals.h"
#include "report/mergedcustomers.h"
#include "report/passedover.h"
#include "report/processfile.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

/// Runs `step`; memory running out in it becomes "out of memory while WHAT",
/// so that the run ends with a message rather than an abort, and nothing
/// half-written (an output file is only put in place once whole).
template <typename Step>
Error withinMemory(const std::string& what, Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return Error::failure("out of memory while " + what);
  }
}

/// Writes CentralSales.csv (MakeCSV) and the purchase files
/// (MakePurchaseFiles) into `outputs`. They need nothing of each other, so
/// with a second thread the central file is written beside the purchase
/// files. When one fails the other is stopped, and the failure told is the
/// first, not the stop it caused; one after the other, CentralSales.csv's.
Error prepareOutputs(const SalesList& sales, const std::vector<std::string>& stores,
                     const SecondThread& second, OutputSet* outputs) {
  const std::string writingCentral = "writing " + kCentralSalesName;
  const std::string writingPurchases = "writing the purchase files";
  Error central;
  Error purchases;
  bool centralFailedFirst = false;
  // Either failing, running out of memory too, stops the other.
  auto prepareCentral = [&] {
    central = withinMemory(writingCentral, [&] { return MakeCSV(sales, outputs); });
    if (central) centralFailedFirst = outputs->stop();
  };
  auto preparePurchases = [&] {
    purchases =
        withinMemory(writingPurchases, [&] { return MakePurchaseFiles(sales, stores, outputs); });
    if (purchases) outputs->stop();
  };
  if (!second.run(prepareCentral, preparePurchases)) {
    prepareCentral();
    if (central) return central;
    preparePurchases();
    return purchases;
  }
  return centralFailedFirst || !purchases ? central : purchases;
}

/// Takes the working folder's lock into `lock` and puts right what an
/// earlier run left: before the report is read, so that a run whose report
/// cannot be read still puts the folder right.
Error takeWorkingFolder(FolderLock* lock, RunObserver* observer) {
  if (Error err = lockWorkingFolder(lock)) return err;
  // The report is not read yet: the outputs are those whose names the
  // folder holds.
  const OutputFolders outputs = outputFoldersOf({}, isOutputName);
  bool gaveBack = false;
  if (Error err = giveBackEarlierRun("", outputs, &gaveBack)) return err;
  if (gaveBack) observer->earlierRunGivenBack();
  removeLeftovers("", outputs.outputsIn(""));
  return {};
}

/// What the report gave: the sales, the store list, every output file's
/// name (CentralSales.csv first) and what the notices at the end tell.
struct ReportRead {
  SalesList sales;
  PassedOverRows passedOver;
  MergedCustomers mergedCustomers;
  std::vector<std::string> stores;
  std::vector<std::string> outputNames;
};

/// Reads `report` into `read` and names the output files. Carrying on after
/// a report that could not be read would empty CentralSales.csv.
Error readReport(const std::string& report, const SecondThread& second, ReportRead* read,
                 RunObserver* observer) {
  const std::string reading = "reading " + visibleName(report);
  if (Error err = withinMemory(reading, [&] {
        return ProcessFile(report, &read->sales, &read->passedOver, second, &read->mergedCustomers);
      })) {
    return err;
  }
  // Books emptied by a report without a sale would pass for the month's.
  if (read->sales.empty()) return Error::failure(noDispensingRefusal(report, read->passedOver));
  observer->reportRead(read->sales);
  return withinMemory(reading, [&] {
    read->stores = GetStores(read->sales);
    if (Error err = checkOutputNames(report, read->stores)) return err;
    read->outputNames = {kCentralSalesName};
    for (std::string& name : purchaseFiles(read->stores).names) {
      read->outputNames.push_back(std::move(name));
    }
    return Error();
  });
}

/// Writes every output file of `read` and puts them in place as one set,
/// telling `observer` after each step. Until the set stands no old file is
/// changed.
Error writeOutputs(const ReportRead& read, const SecondThread& second, RunObserver* observer) {
  // From here on a signal that ends the run removes every temporary, so the
  // old files stay whole.
  CleanupOnFatalSignals removeTemporariesOnSignal(removeUnfinishedOutput);
  OutputSet outputs;
  // Every other folder the outputs lead into is held as the working one is,
  // and what runs killed in the middle left is cleared; no run of ours is
  // using those folders now.
  bool gaveBack = false;
  if (Error err = outputs.holdFolders(read.outputNames, isOutputName, &gaveBack)) return err;
  if (gaveBack) observer->earlierRunGivenBack();
  if (Error err = withinMemory("writing " + kCentralSalesName,
                               [&] { return outputs.prepare(read.outputNames); })) {
    return err;
  }
  if (Error err = prepareOutputs(read.sales, read.stores, second, &outputs)) return err;
  observer->centralPrepared();
  observer->purchasesPrepared(read.stores.size());

  if (Error err =
          withinMemory("writing the purchase files", [&] { return outputs.putInPlace(); })) {
    return err;
  }
  observer->centralWritten();
  observer->purchasesWritten(read.stores.size());
  outputs.removeOldFiles();
  return {};
}

/// After a complete run: the notices of the rows passed over and the
/// customers that became one store, and the customers whose store name is
/// empty.
void tellNotices(const std::string& report, const ReportRead& read, RunObserver* observer) {
  if (read.passedOver.count() > 0) {
    observer->rowsPassedOver(passedOverNotice(report, read.passedOver));
  }
  if (read.mergedCustomers.count() > 0) {
    observer->customersMerged(mergedCustomersNotice(report, read.mergedCustomers));
  }
  if (read.mergedCustomers.emptyNamed() > 0) {
    observer->emptyStoreNames(
        emptyStoreNameNotice(report, read.mergedCustomers, purchaseFileName("")));
  }
}

}  // namespace

Error runReport(const std::string& report, RunObserver* observer, const SecondThread& second) {
  // Held until the run ends, so that no other run mixes its files with ours.
  FolderLock lock;
  if (Error err = takeWorkingFolder(&lock, observer)) return err;
  ReportRead read;
  if (Error err = readReport(report, second, &read, observer)) return err;
  if (Error err = writeOutputs(read, second, observer)) return err;
  tellNotices(report, read, observer);
  return {};
}

}  // namespace rxsplit
