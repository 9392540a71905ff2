#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace rxsplit {

// The journal of a swap: written durably into each folder the swap changes
// before its first rename, removed once every name leads to its new file.
// A run that finds one gives every file it names its old content back.

/// The journal's name in each folder; a leading dot keeps it out of the
/// candidate reports.
inline constexpr const char* kSwapJournalName = ".rxsplit.journal";

/// One output of the folder, as the swap will change it. Names are the
/// entries in the journal's folder, without a folder part.
struct JournalEntry {
  std::string file;       // the output's entry
  std::string temporary;  // the new content before the swap; after an exchange, the old
  std::string backup;     // where the old file waits when it is renamed first; "" for a new file
  std::string identity;   // identityOf the new file (the temporary)
  bool operator==(const JournalEntry&) const = default;
};

/// The journal's text: the line "rxsplit swap journal 1", one line per
/// entry with its four fields separated by tabs (in the fields "\" is
/// written "\\", a tab "\t" and a line end "\n"), and the line "end". A text
/// without that last line was cut short: nothing was renamed under it.
std::string journalText(const std::vector<JournalEntry>& entries);

/// The entries of a journal's text; nullopt when the text is not whole (cut
/// short or not a journal at all).
std::optional<std::vector<JournalEntry>> parseJournal(const std::string& text);

}  // namespace rxsplit
