#pragma once

// The small set the swap tests of every platform change: two files replaced
// and one new, every kind of change the swap makes.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "books/outputfile.h"
#include "books/outputset.h"
#include "books/swap.h"
#include "error.h"
#include "testing/workingfiles.h"

namespace rxsplit::swapfixture {

using Files = std::map<std::string, std::string>;

inline const Files kOld = {{"CentralSales.csv", "old central\n"}, {"a-purchases.csv", "old a\n"}};
inline const Files kNew = {{"CentralSales.csv", "new central\n"},
                           {"a-purchases.csv", "new a\n"},
                           {"b-purchases.csv", "new b\n"}};
inline const std::vector<std::string> kNames = {"CentralSales.csv", "a-purchases.csv",
                                                "b-purchases.csv"};
// The set's mark, of the temporaries' own pattern as a journal must have it.
inline const std::string kMark = ".CentralSales.csv.rxsplit-mmmmmmmm.tmp";

/// kNames as one folder's set for the protocol: each with its temporary and,
/// where kOld has it, its backup.
inline SwapSet swapSetOfNames() {
  SwapFolder folder;
  for (const std::string& name : kNames) {
    folder.entries.push_back({name, "." + name + ".rxsplit-tttttttt.tmp",
                              kOld.count(name) != 0 ? "." + name + ".rxsplit-bbbbbbbb.tmp" : ""});
    folder.names.push_back(name);
  }
  return {kMark, {folder}};
}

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
