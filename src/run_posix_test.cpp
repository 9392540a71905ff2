#include <sys/resource.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "process/signals.h"
#include "run.h"
#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

/// While it lives, no file may grow beyond `bytes`: a write past it fails
/// with "File too large".
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ignoreFileSizeLimitSignal();
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
};

const std::string kPurchases = "a-purchases.csv";

struct Outcome {
  std::map<std::string, std::string> files;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome runIn(const std::string& report, const SecondThread& second, rlim_t limit) {
  ScratchDir dir;
  EXPECT_TRUE(dir.enter());
  dir.write("March.csv", report);
  dir.write("CentralSales.csv", "old central\n");
  dir.write(kPurchases, "old purchases\n");
  RunObserver quiet;
  Outcome outcome;
  {
    FileSizeLimit fileSize(limit);
    Error err = runReport("March.csv", &quiet, second);
    if (err) outcome.error = err.message();
  }
  outcome.files = dir.snapshot();
  return outcome;
}

TEST(RunReport, AFailureOnEitherThreadGivesTheMessageOfOneThread) {
  // One store named "A": CentralSales.csv is a few bytes shorter than
  // its purchase file, so a limit between them fails the purchase file alone.
  std::string report = "Customer,Period,Pill ID,Dispensed\n";
  for (int i = 0; i < 4000; ++i) report += "A,2020-03-01," + std::to_string(2245678 + i) + ",1\n";
  const Outcome whole = runIn(report, SecondThread(false), RLIM_INFINITY);
  ASSERT_EQ(whole.error, "");
  const rlim_t central = whole.files.at("CentralSales.csv").size();
  ASSERT_LT(central, whole.files.at(kPurchases).size());

  const std::map<std::string, std::string> old = {{"March.csv", report},
                                                  {"CentralSales.csv", "old central\n"},
                                                  {kPurchases, "old purchases\n"}};
  const std::string centralTooLarge = "write CentralSales.csv: File too large";
  const std::string purchasesTooLarge = "write " + kPurchases + ": File too large";

  // The purchase file fails alone: beside it, CentralSales.csv is stopped,
  // and the purchase file's failure is told, not the stop.
  for (const SecondThread& second : {SecondThread(false), SecondThread()}) {
    SCOPED_TRACE(second.available());
    EXPECT_EQ(runIn(report, second, central), (Outcome{old, purchasesTooLarge}));
  }

  // Both fail: one after the other tells CentralSales.csv's failure; side by
  // side either may fail first and stop the other.
  EXPECT_EQ(runIn(report, SecondThread(false), 1000), (Outcome{old, centralTooLarge}));
  const Outcome sideBySide = runIn(report, SecondThread(), 1000);
  EXPECT_EQ(sideBySide.files, old);
  EXPECT_TRUE(sideBySide.error == centralTooLarge || sideBySide.error == purchasesTooLarge)
      << sideBySide.error;
}

}  // namespace
}  // namespace rxsplit
