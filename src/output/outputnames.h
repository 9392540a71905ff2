#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace rxsplit {

/// Checks, before the first byte is written, that the run can write every
/// output file of `stores` (as GetStores gives them) beside the report
/// `report`, so that a run that cannot finish touches nothing:
/// - every purchase file name fits the working folder's longest name, else
///   "store name \"SSSS…\" (10000 characters) makes a purchase file name too
///   long for this folder"; the same when its full path, or its temporary's,
///   is longer than the system can open (fullPathFits), and
///   "CentralSales.csv makes a file path too long for this folder" for that;
/// - no output name (CentralSales.csv, a purchase file) is the report itself
///   (the same file, links followed), else "north-purchases.csv would
///   overwrite the report being read; rename the report and run again".
/// Names are shown as visibleName and visibleQuoted show them. The first
/// failure in the order CentralSales.csv, then the stores, is returned.
Error checkOutputNames(const std::string& report, const std::vector<std::string>& stores);

/// Whether `name` (without a folder part) is one the program writes its
/// outputs under: CentralSales.csv, or a purchase file name as
/// purchaseFileName makes it for some store.
bool isOutputName(std::string_view name);

}  // namespace rxsplit
