#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "books/folderoutputs.h"
#include "books/ownfile.h"
#include "books/swapjournal.h"
#include "error.h"

namespace rxsplit {

// A journal is obeyed only when this program plainly wrote it: whatever
// else a file of its name says, the run changes nothing and stops.

/// A larger file is none of ours: a journal takes one line of under a
/// kilobyte per output, so this is a set of over 250,000 files.
inline constexpr std::uint64_t kLongestJournal = std::uint64_t{256} << 20;

/// What the journal of one folder may name: the names that folder's outputs
/// may have, and the other folders of the set, each one this run holds (a
/// folder its outputs lead into, locked by the run).
struct JournalScope {
  FolderOutputs outputs;
  // Whether the full path `path` leads to another folder than the
  // journal's own that this run holds.
  std::function<bool(const std::string& path)> holdsOtherFolder;
};

enum class JournalVerdict {
  kBelieved,      // written whole by this release: its files are given back
  kCutShort,      // its writing was cut short: no name was changed under it
  kOtherRelease,  // written by another release: everything stays for that release
  kNotOurs,       // not plainly written by this program: everything stays
};

/// Decides what a run may do with the journal whose file `facts` tells of
/// (found) and whose text is `text` (read when the file is regular, this
/// user's and at most kLongestJournal bytes long). Believed or cut short
/// only when: the file is all that; its first line is this release's; the
/// set's mark is of the temporaries' pattern; every "first" or "folder"
/// line names, as a full path ending in a separator, a folder `scope` holds
/// (none twice); every "file" line names a plain entry of the folder (no
/// separator, not "." or "..", no control character) that is an output name
/// `scope` holds, with a temporary and a backup (or none, for a new file)
/// of the temporaries' pattern for that name; no name stands twice; and the
/// lines come in a journal's order. A text cut short may end in the middle
/// of a line, which is not read. `*journal` takes a believed journal.
JournalVerdict trustJournal(const OwnFileFacts& facts, const std::string& text,
                            const JournalScope& scope, Journal* journal);

/// What the run says of a journal it does not obey, `journal` being its
/// path (".rxsplit.journal" after its folder, if any): for kNotOurs "JOURNAL
/// was not written by rxsplit, so nothing was changed: look at the files
/// beside it, then remove it and run again", for kOtherRelease "JOURNAL was
/// written by another release of rxsplit; it and every file beside it are
/// kept: run that release in this folder to put its files right"; no error
/// for the other verdicts.
Error journalRefusal(JournalVerdict verdict, const std::string& journal);

}  // namespace rxsplit
