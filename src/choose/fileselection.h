#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "terminal/console.h"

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

/// SelectFile with the prompts run on `console` rather than the terminal.
Error SelectFile(const std::vector<std::string>& files, Console* console, std::string* selected);

/// Asks on `console` whether to process `file`, the single candidate, in
/// the confirmation prompt with the question "One file found, Would you
/// like to process this file?  FILE" and no default answer.
/// No error means the operator confirmed; otherwise the prompt's error is
/// returned unchanged: "" when declined, "^C", "^D".
Error confirmFile(const std::string& file, Console* console);

/// Offers `files` on `console` in the selection list labelled "Please
/// choose your file", five rows, the cursor on the first name. On a choice
/// `*selected` is the chosen name; otherwise it is left empty and the
/// list's error ("^C" or "^D") is returned unchanged.
Error selectFileFromList(const std::vector<std::string>& files, Console* console,
                         std::string* selected);

}  // namespace rxsplit
