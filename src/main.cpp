// rxsplit: splits a central-fill dispensing report into CentralSales.csv and
// one purchase file per satellite store.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "books/journalleft.h"
#include "books/outputset.h"
#include "choose/fileselection.h"
#include "error.h"
#include "process/clock.h"
#include "process/consolewindow.h"
#include "process/signals.h"
#include "process/standardstreams.h"
#include "run.h"
#include "text/visibletext.h"

namespace {

/// Writes "yyyy/mm/dd hh:mm:ss MESSAGE\n" to standard error in one write and
/// ends the process with status 1. Control bytes and invalid UTF-8 that a
/// name brings into the message are shown as the prompts show them, so the
/// line cannot act on the operator's terminal. A console window opened for
/// the program alone stays open until Enter, as after a complete run.
[[noreturn]] void fatal(const rxsplit::Error& err) {
  std::string line = rxsplit::localTimestamp();
  line += ' ';
  line += rxsplit::visibleText(err.message());
  if (line.back() != '\n') line += '\n';
  std::fflush(stdout);
  rxsplit::writeStandardError(line);
  rxsplit::holdWindowUntilEnter(1);
  std::exit(1);
}

void check(const rxsplit::Error& err) {
  if (err) fatal(err);
}

/// The two progress lines on standard output, and the notices of rows passed
/// over and of customers merged on standard error. A progress line that cannot be written (standard
/// output closed) is let be: the files matter, and they are still written.
class ProgressLines : public rxsplit::RunObserver {
 public:
  explicit ProgressLines(rxsplit::TellStopOnFatalSignals* tellStop) : tellStop_(tellStop) {}
  void earlierRunGivenBack() override {
    rxsplit::writeStandardError(rxsplit::localTimestamp() + " " + rxsplit::kEarlierRunGivenBack +
                                "\n");
  }
  void centralWritten() override {
    // The files stand: a stop from now on has nothing to tell.
    tellStop_->end();
    std::fputs("CentralSales.csv has been written\n", stdout);
    std::fflush(stdout);
  }
  void purchasesWritten(std::size_t) override {
    std::fputs("purchase files for satellite stores have been written\n", stdout);
    std::fflush(stdout);
  }
  void rowsPassedOver(const std::string& notice) override { tell(notice); }
  void customersMerged(const std::string& notice) override { tell(notice); }
  void emptyStoreNames(const std::string& notice) override { tell(notice); }

 private:
  static void tell(const std::string& notice) {
    rxsplit::writeStandardError(rxsplit::localTimestamp() + " " + notice + "\n");
  }

  rxsplit::TellStopOnFatalSignals* tellStop_;
};

int run() {
  std::vector<std::string> candidates;
  check(rxsplit::RetrieveFiles(&candidates));

  std::string selectedFile;
  check(rxsplit::SelectFile(candidates, &selectedFile));

  // From the answer until the files stand, a stop says what it left.
  rxsplit::TellStopOnFatalSignals tellStop(rxsplit::swapJournalLeft);
  ProgressLines progress(&tellStop);
  check(rxsplit::runReport(selectedFile, &progress));
  return 0;
}

}  // namespace

int main() {
  rxsplit::writeLineEndsAsTheyAre();
  rxsplit::ignoreBrokenPipe();
  rxsplit::ignoreFileSizeLimitSignal();
  try {
    const int status = run();
    rxsplit::holdWindowUntilEnter(status);
    return status;
  } catch (const std::bad_alloc&) {
    fatal(rxsplit::Error::failure("out of memory"));
  }
}
