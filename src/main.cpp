// rxsplit: splits a central-fill dispensing report into CentralSales.csv and
// one purchase file per satellite store.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "error.h"
#include "choose/fileselection.h"
#include "run.h"

namespace {

/// Writes "yyyy/mm/dd hh:mm:ss MESSAGE\n" to standard error in one write and
/// ends the process with status 1.
[[noreturn]] void fatal(const rxsplit::Error& err) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "0000/00/00 00:00:00";
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  }
  std::string line = stamp;
  line += ' ';
  line += err.message();
  if (line.back() != '\n') line += '\n';
  std::fflush(stdout);
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0) break;
    written += static_cast<std::size_t>(n);
  }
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
