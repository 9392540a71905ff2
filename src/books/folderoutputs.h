#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace rxsplit {

/// Whether `name` (without a folder part) is one the program writes its
/// outputs under. The rule lives with the outputs (isOutputName in
/// output/outputnames.h); the files only apply it.
using OutputNameRule = bool (*)(std::string_view name);

/// The names the program's outputs may have in one folder: what a journal
/// there may name, whose temporaries the leftover sweep may take.
struct FolderOutputs {
  OutputNameRule isOutputName = nullptr;
  // The names in this folder that the run's outputs lead to through
  // symbolic links, whatever they are called.
  std::vector<std::string> ledTo;

  bool holds(std::string_view name) const {
    if (isOutputName != nullptr && isOutputName(name)) return true;
    return std::find(ledTo.begin(), ledTo.end(), name) != ledTo.end();
  }
};

}  // namespace rxsplit
