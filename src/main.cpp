// rxsplit: splits a central-fill dispensing report into CentralSales.csv and
// one purchase file per satellite store.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "error.h"
#include "choose/fileselection.h"
#include "process/standardstreams.h"
#include "run.h"

namespace {

/// Writes "yyyy/mm/dd hh:mm:ss MESSAGE\n" to standard error in one write and
/// ends the process with status 1.
[[noreturn]] void fatal(const rxsplit::Error& err) {
  std::string line = rxsplit::localTimestamp();
  line += ' ';
  line += err.message();
  if (line.back() != '\n') line += '\n';
  std::fflush(stdout);
  rxsplit::writeStandardError(line);
  std::exit(1);
}

void check(const rxsplit::Error& err) {
  if (err) fatal(err);
}

/// The two progress lines on standard output.
class ProgressLines : public rxsplit::RunObserver {
 public:
  void centralWritten() override {
    std::fputs("CentralSales.csv has been written\n", stdout);
    std::fflush(stdout);
  }
  void purchasesWritten(std::size_t) override {
    std::fputs("purchase files for satellite stores have been written\n", stdout);
    std::fflush(stdout);
  }
  void rowsPassedOver(const std::string& notice) override {
    rxsplit::writeStandardError(rxsplit::localTimestamp() + " " + notice + "\n");
  }
};

}  // namespace

int main() {
  std::vector<std::string> candidates;
  check(rxsplit::RetrieveFiles(&candidates));

  std::string selectedFile;
  check(rxsplit::SelectFile(candidates, &selectedFile));

  ProgressLines progress;
  check(rxsplit::runReport(selectedFile, &progress));
  return 0;
}
