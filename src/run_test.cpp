/*
 * Runs whole reports in scratch folders and checks that the files come out the same with and
 * without a second thread. Each report is run first on one thread, and that result is what the
 * second run must match.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/scratchdir.h"

namespace rxsplit {
namespace {

/// Runs `report` in a fresh folder with `second`; the folder's files after
/// the run, the report left out, and the run's message in "error".
std::map<std::string, std::string> runIn(const std::string& report, const SecondThread& second) {
  ScratchDir dir;
  EXPECT_TRUE(dir.enter());
  dir.write("March.csv", report);
  RunObserver quiet;
  Error err = runReport("March.csv", &quiet, second);
  std::map<std::string, std::string> files = dir.snapshot();
  files.erase("March.csv");
  // Kept in the same map as the files, so one comparison covers both content and failure.
  if (err) files["error"] = err.message();
  return files;
}

TEST(RunReport, TwoThreadsWriteWhatOneWrites) {
  const std::string header = "Customer,Period,Pill ID,Dispensed\n";
  std::string many = header;
  for (int i = 0; i < 3000; ++i) {
    // 37, 28 and 101 share no factor, so a store, day and pill ID meet again only after 104636
    // rows: no two of these 3000 agree in all three.
    many += "Store " + std::to_string(i % 37) + ",2020-03-" + std::to_string(1 + i % 28) + "," +
            std::to_string(2245678 + i % 101) + "," + std::to_string(1 + i % 9) + "\n";
  }
  const std::map<std::string, std::string> cases = {
      {"no sales", header},
      {"one store", header + "Main St,2020-03-01,2245678,1\nMain St,2020-03-02,2245679,2.5\n"},
      {"stores sharing a file",
       header + "Main St,2020-03-01,2245678,1\nmain st,2020-03-01,2245678,3\n"},
      {"many stores", many},
  };
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    const std::map<std::string, std::string> one = runIn(report, SecondThread(false));
    // Without this, two runs that failed alike would pass as equal.
    EXPECT_EQ(one.count("error"), 0u);
    EXPECT_EQ(runIn(report, SecondThread()), one);
  }
}

}  // namespace
}  // namespace rxsplit
