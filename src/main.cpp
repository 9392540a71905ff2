// rxsplit: splits a central-fill dispensing report into CentralSales.csv and
// one purchase file per satellite store.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "error.h"
#include "reader/fileselection.h"
#include "reader/getstores.h"
#include "reader/makepurchasecsv.h"
#include "reader/processfile.h"
#include "reader/writecsvoutput.h"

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

}  // namespace

int main() {
  std::vector<std::string> candidates;
  check(rxsplit::RetrieveFiles(&candidates));

  std::string selectedFile;
  check(rxsplit::SelectFile(candidates, &selectedFile));

  // A report that cannot be read ends the run before any output file is
  // touched: carrying on with no sales would empty CentralSales.csv.
  rxsplit::SalesList sales;
  check(rxsplit::ProcessFile(selectedFile, &sales));

  check(rxsplit::MakeCSV(sales));
  std::fputs("CentralSales.csv has been written\n", stdout);
  std::fflush(stdout);

  std::vector<std::string> stores = rxsplit::GetStores(sales);
  check(rxsplit::MakePurchaseFiles(sales, stores));
  std::fputs("purchase files for satellite stores have been written\n", stdout);
  return 0;
}
