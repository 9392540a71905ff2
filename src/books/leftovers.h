#pragma once

#include <string>

#include "books/folderoutputs.h"

namespace rxsplit {

/// Removes from `folder` ("" for the working folder; else ending in a
/// separator) what earlier runs left when they were killed or lost power:
/// the regular files owned by this user whose names are of the
/// temporaries' pattern (temporaryname.h) for a name `outputs` holds, its
/// cut of long names included, whatever store's. Nothing else is touched:
/// not a folder, not a link, not another file's temporary, not a name of
/// the operator's such as ".CentralSales.csv.backup"; and nothing at all
/// while the folder holds a journal, whose temporaries and backups may
/// hold the only copy of an old file. Call holding the folder's lock,
/// after giveBackEarlierRun. Best effort: nothing is reported.
void removeLeftovers(const std::string& folder, const FolderOutputs& outputs);

}  // namespace rxsplit
