#pragma once

#include <string>
#include <vector>

namespace rxsplit {

/// Removes from the working folder the temporaries that earlier runs left
/// when they were killed or lost power while writing: the entries named as
/// temporaryNameBeside("", NAME, ...) names them for one of `outputNames`,
/// "." NAME (cut as it cuts it) "." and six letters or digits, such as
/// ".CentralSales.csv.a8Kx2Q". Nothing else is touched: not another
/// output's temporary, not a directory. Call it holding the folder's lock,
/// so that no running run's temporary is taken. Best effort: an entry that
/// cannot be listed or removed is left as it is, and nothing is reported.
void removeLeftoverTemporaries(const std::vector<std::string>& outputNames);

}  // namespace rxsplit
