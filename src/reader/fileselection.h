#pragma once

#include <string>
#include <vector>

#include "error.h"

namespace rxsplit {

/// Lists the candidate reports of the working directory: entry names that do
/// not begin with "." and whose last extension is exactly ".csv", in the
/// order the directory listing delivers them. Nothing else about an entry is
/// examined (a directory named "old.csv" is a candidate).
/// On failure `items` is left empty and the error is "open .: REASON" when
/// the directory cannot be opened, "readdir .: REASON" when the listing
/// fails part-way, or "No XLS or CSV files found" when no name qualifies.
Error RetrieveFiles(std::vector<std::string>* items);

/// Turns the candidate list into one name: a single candidate is put to the
/// operator in the confirmation prompt, several in the selection list.
/// On failure `selected` is left empty and the prompt's error is returned
/// unchanged: "" when the operator declines, "^C" on Ctrl-C, "^D" on Ctrl-D
/// or when the terminal's input ends; "No file selected" for an empty list.
Error SelectFile(const std::vector<std::string>& files, std::string* selected);

}  // namespace rxsplit
