#pragma once

// The small set the swap tests of every platform change: two files replaced
// and one new, every kind of change the swap makes.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "error.h"
#include "files/outputfile.h"
#include "files/outputset.h"
#include "testing/workingfiles.h"

namespace rxsplit::swapfixture {

using Files = std::map<std::string, std::string>;

inline const Files kOld = {{"CentralSales.csv", "old central\n"}, {"a-purchases.csv", "old a\n"}};
inline const Files kNew = {{"CentralSales.csv", "new central\n"},
                           {"a-purchases.csv", "new a\n"},
                           {"b-purchases.csv", "new b\n"}};
inline const std::vector<std::string> kNames = {"CentralSales.csv", "a-purchases.csv",
                                                "b-purchases.csv"};
// The journals, before each file, before the journals go.
inline constexpr std::size_t kSteps = 1 + 3 + 1;

/// What the working folder holds: every entry and its content.
inline Files folder() {
  Files files;
  for (const std::string& name : entries(".")) files[name] = readFile(name);
  return files;
}

inline void writeAll(const Files& files) {
  for (const auto& [name, content] : files) writeFile(name, content);
}

/// Prepares `set` for kNames and writes kNew into it, whole.
inline Error writeNewSet(OutputSet* set) {
  if (Error err = set->prepare(kNames)) return err;
  for (const std::string& name : kNames) {
    OutputFile file;
    if (Error err = file.create(name, set)) return err;
    if (Error err = file.write(kNew.at(name))) return err;
    if (Error err = file.finish()) return err;
  }
  return {};
}

}  // namespace rxsplit::swapfixture
