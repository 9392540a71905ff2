#include "run.h"

#include <new>
#include <vector>

#include "files/cleanuplist.h"
#include "files/folderlock.h"
#include "files/leftovers.h"
#include "files/outputfile.h"
#include "files/outputset.h"
#include "output/getstores.h"
#include "output/makecsv.h"
#include "output/makepurchasecsv.h"
#include "output/outputnames.h"
#include "process/secondthread.h"
#include "process/signals.h"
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

}  // namespace

Error runReport(const std::string& report, RunObserver* observer, const SecondThread& second) {
  // Held until the run ends, so that no other run mixes its files with ours.
  FolderLock lock;
  if (Error err = lockWorkingFolder(&lock)) return err;
  // Before the report is read, so that a run whose report cannot be read
  // still puts the folder right.
  bool gaveBack = false;
  if (Error err = giveBackEarlierRun("", &gaveBack)) return err;
  if (gaveBack) observer->earlierRunGivenBack();
  removeLeftovers("", {});

  const std::string reading = "reading " + visibleName(report);
  // Carrying on after a report that could not be read would empty
  // CentralSales.csv.
  SalesList sales;
  PassedOverRows passedOver;
  if (Error err =
          withinMemory(reading, [&] { return ProcessFile(report, &sales, &passedOver, second); })) {
    return err;
  }
  observer->reportRead(sales);

  std::vector<std::string> stores;
  if (Error err = withinMemory(reading, [&] {
        stores = GetStores(sales);
        return checkOutputNames(report, stores);
      })) {
    return err;
  }

  std::vector<std::string> outputNames = {kCentralSalesName};
  if (Error err = withinMemory(reading, [&] {
        for (std::string& name : purchaseFileNames(stores)) outputNames.push_back(std::move(name));
        return Error();
      })) {
    return err;
  }

  // From here on a signal that ends the run removes every temporary, so the
  // old files stay whole.
  CleanupOnFatalSignals removeTemporariesOnSignal(removeUnfinishedOutput);
  OutputSet outputs;
  // Every other folder the outputs lead into is held as this one is, and
  // what runs killed in the middle left is cleared; no run of ours is using
  // those folders now.
  if (Error err = outputs.holdFolders(outputNames, &gaveBack)) return err;
  if (gaveBack) observer->earlierRunGivenBack();
  if (Error err = withinMemory("writing " + kCentralSalesName,
                               [&] { return outputs.prepare(outputNames); })) {
    return err;
  }
  if (Error err = prepareOutputs(sales, stores, second, &outputs)) return err;
  observer->centralPrepared();
  observer->purchasesPrepared(stores.size());

  if (Error err =
          withinMemory("writing the purchase files", [&] { return outputs.putInPlace(); })) {
    return err;
  }
  observer->centralWritten();
  observer->purchasesWritten(stores.size());
  outputs.removeOldFiles();
  if (passedOver.count() > 0) observer->rowsPassedOver(passedOverNotice(report, passedOver));
  return {};
}

}  // namespace rxsplit
