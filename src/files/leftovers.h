#pragma once

#include <string>
#include <vector>

namespace rxsplit {

/// Removes from `folder` ("" for the working folder; else ending in a
/// separator) what earlier runs left when they were killed or lost power:
/// the entries named as temporaryNameBeside names a temporary or backup of
/// CentralSales.csv, of a purchase file ("NAME-purchases.csv") or of one of
/// `outputNames` (names without a folder), "." NAME (cut as it cuts it) "."
/// and six letters or digits. Nothing else is touched: not a directory, not
/// another file's temporary. Call holding the folder's lock, after
/// giveBackEarlierRun, so that no backup a journal names is taken. Best
/// effort: nothing is reported.
void removeLeftovers(const std::string& folder, const std::vector<std::string>& outputNames);

}  // namespace rxsplit
