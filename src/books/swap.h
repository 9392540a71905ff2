#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "books/journaltrust.h"
#include "books/ownfile.h"
#include "books/swapjournal.h"
#include "error.h"

namespace rxsplit {

// The protocol that puts a set of whole new files in place and the one that
// gives the old files back, after a failure in the run or a crash in the
// next run, over the calls of SwapCalls. Nothing here asks for a device or
// an inode number: what the next run does follows from which names exist.
//
// Putting in place, folder by folder:
//   1. the journal, naming every output with its temporary and backup name,
//      is written to the disk and its folder synced;
//   2. every old file gets its backup name: a hard link, so that its name
//      never goes missing, or a rename where the file system has no links
//      (FAT, exFAT); then every folder is synced, so that after a power cut
//      each old file is on the disk under one of its two names;
//   3. every temporary is renamed over its output's name; every folder is
//      synced;
//   4. the journals are removed and the folders synced: the new set stands.
//      The backups are removed after that (removeBackups).
// Giving back (giveBackFolder) is the same for the run itself and for the
// next one, and may be cut off and started again any number of times.

/// The file calls the protocol is made of; platformSwapCalls() does them on
/// the disk. Names and errors as in swapprimitives.h.
class SwapCalls {
 public:
  virtual ~SwapCalls() = default;
  virtual Error writeJournal(const std::string& path, const std::string& bytes) = 0;
  /// Tells what the journal `path` is and reads it when it is plainly
  /// this user's file (readOwnFile).
  virtual Error readJournal(const std::string& path, OwnFileFacts* facts, std::string* bytes) = 0;
  /// Gives the old file `file` the second name `backup` (the temporary
  /// `temporary` takes its attributes, where the system keeps some apart).
  virtual Error keepOldAt(const std::string& file, const std::string& backup,
                          const std::string& temporary, const std::string& name) = 0;
  /// Renames `temporary` to `file`, over the old file when `replacing`.
  virtual Error placeNew(const std::string& temporary, const std::string& file,
                         const std::string& backup, bool replacing, const std::string& name) = 0;
  /// Renames `backup` over `file`; two names of one file leave `file` alone.
  virtual Error giveBackOld(const std::string& backup, const std::string& file,
                            const std::string& name) = 0;
  /// Shows the output `file` again where a stopped swap may have left it
  /// hidden (showOutput); failures are let be.
  virtual void showOutput(const std::string& file) = 0;
  virtual Error removeName(const std::string& path, const std::string& name) = 0;
  virtual Error syncFolder(const std::string& folder, const std::string& name) = 0;
  virtual bool exists(const std::string& path) = 0;
  /// Whether the two existing names lead to one file now.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  /// Whether a signal that ends the run waits to be let through: the swap
  /// stops at its next step.
  virtual bool stopWanted() = 0;
};

SwapCalls& platformSwapCalls();

/// One folder the set changes: its path ("" for the working folder, else
/// ending in a separator), the path that leads there from any folder (for
/// the journals), its outputs as the journal names them, and each output's
/// name as the operator knows it.
struct SwapFolder {
  std::string path;
  std::string fullPath;
  std::vector<JournalEntry> entries;
  std::vector<std::string> names;
};

/// The set: a mark of its own, the same in each of its journals, and its
/// folders. The first folder's journal is the set's: its removal is the
/// moment the new set stands, in every folder at once; the others name it.
struct SwapSet {
  std::string mark;
  std::vector<SwapFolder> folders;
};

/// How far putSetInPlace went, for giveBackSet.
struct SwapProgress {
  std::size_t journals = 0;  // folders whose journal may be on the disk
  bool removing = false;     // the journals' removal has begun
};

/// The journal of the `index`-th folder of `set`.
Journal journalOf(const SwapSet& set, std::size_t index);

/// Steps 1 to 4 above over `set`. On failure (the first failing call's
/// error, or "stopped by a signal") the caller gives back with giveBackSet.
Error putSetInPlace(SwapCalls& calls, const SwapSet& set, SwapProgress* progress);

/// What giving back left where not every file could be given back.
struct KeptBoth {
  std::string name;    // the output as the operator knows it: it keeps the new content
  std::string backup;  // where the old content is
  std::string reason;  // why, "" when no copy could be shown to be the old one
};

/// Gives every output of `entries` in `folder` its old content back, as
/// the names that exist tell: a backup that exists goes back over its
/// output; an output the journal lists as new is removed when its temporary
/// is gone (it had taken the name); then the journal is removed and the
/// temporaries after it. An output whose name leads to another file than
/// its backup while its temporary still waits (someone saved a file there
/// since) keeps both copies, as does one whose backup cannot be renamed
/// back: each goes into `*keptBoth` (named with `folder`); the journal stays
/// while `*keptBoth` holds any. Other failures: the first call's error, the
/// journal stays.
Error giveBackFolder(SwapCalls& calls, const std::string& folder,
                     const std::vector<JournalEntry>& entries,
                     const std::vector<std::string>& names, std::vector<KeptBoth>* keptBoth);

/// Gives back, in every folder of the first `progress.journals`, what
/// putSetInPlace changed, the first folder last; the others were never
/// touched. Journals already removed are written again first.
Error giveBackSet(SwapCalls& calls, const SwapSet& set, const SwapProgress& progress,
                  std::vector<KeptBoth>* keptBoth);

/// What the next run found in a folder.
enum class EarlierRun {
  kNone,       // no journal
  kCutShort,   // a journal cut short, removed: nothing had been changed under it
  kFinished,   // the journal of a folder whose set had come to stand: removed with the backups
  kGivenBack,  // every file given back its old content
};

/// What a journal in the folder it is given may name (journaltrust.h).
using JournalScopeOf = std::function<JournalScope(const std::string& folder)>;

/// The next run's side: reads the journal of `folder` and, when it is
/// believed (trustJournal, by `scopeOf` that folder), gives back
/// (giveBackFolder, the outputs named by `folder` and their entries). The
/// set's first journal gives back its other folders first, each held with
/// `hold` before it is touched; another folder's journal gives back only
/// while the set's first journal stands, else the set had come to stand
/// and its old files go. A journal not believed, in `folder` or in a
/// folder it names, stops it before anything is changed, with what
/// journalRefusal says of it. `*found` tells what it found; the error is
/// the reading's ("read .rxsplit.journal: REASON"), a refusal, `hold`'s or
/// a failure of giving back; `*keptBoth` as giveBackFolder's.
Error recoverFolder(SwapCalls& calls, const std::string& folder, const JournalScopeOf& scopeOf,
                    const std::function<Error(const std::string&)>& hold, EarlierRun* found,
                    std::vector<KeptBoth>* keptBoth);

/// The text of a failure to give back that left `keptBoth`: "NAME keeps
/// both copies: the old one is at BACKUP" (and " (REASON)"), "; " between.
std::string keptBothText(const std::vector<KeptBoth>& keptBoth);

}  // namespace rxsplit
