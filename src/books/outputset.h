#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "books/folderlock.h"
#include "books/folderoutputs.h"
#include "books/outputtarget.h"
#include "books/swap.h"
#include "books/swapprimitives.h"
#include "error.h"
#include "process/signals.h"

namespace rxsplit {

/// The output files of one run, changed as one: every file is prepared
/// whole before any is changed, then all are put in place in one short step
/// that a crash at any moment cannot leave half done.
///
/// prepare() checks every name and makes each one's hidden temporary before
/// a byte is written; OutputFile::create(name, set) writes into it, and
/// OutputFile::finish() leaves it whole. putInPlace() then brings the new
/// files to the disk and follows the protocol of swap.h: a journal in each
/// folder it changes, a backup name for every old file, every temporary
/// renamed over its name, the journals removed: that removal is the moment
/// the new set stands. Before it, a failure or a signal gives every file
/// its old content back; a crash leaves the journal, and the next run's
/// giveBackEarlierRun() does the same. No old file is removed before that
/// moment; removeOldFiles() removes them after it.
///
/// While the files are written, a signal that ends the run removes every
/// temporary (removeUnfinishedOutput, which the run installs with
/// CleanupOnFatalSignals). An output with other hard links, or one that is
/// not a regular file, is refused: neither can be replaced as one unit. One
/// set at a time.
class OutputSet {
 public:
  OutputSet() = default;
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  /// For a run holding the working folder's lock: locks every other folder
  /// that `names` lead into (in the order of their identities, never
  /// waiting: "another rxsplit run is using this folder; run again when it
  /// has ended"), gives back in each what an earlier run left half swapped
  /// (giveBackEarlierRun; `*gaveBack` true when one did), then clears the
  /// leftovers of earlier runs in every folder it holds, the working folder
  /// included (removeLeftovers), both by the output names `isOutputName`
  /// tells. Call before prepare(); the locks live as long as the set.
  Error holdFolders(const std::vector<std::string>& names, OutputNameRule isOutputName,
                    bool* gaveBack);

  /// Checks each of `names` (relative to the working directory), in order,
  /// and makes its temporary. Refuses, with nothing of the user's changed,
  /// what findOutputPlace refuses, "NAME cannot be replaced safely: it has
  /// other hard links", "NAME cannot be replaced safely: it is not a regular
  /// file" and two names that lead to one file ("CentralSales.csv and
  /// north-purchases.csv are the same file"). Call once.
  Error prepare(const std::vector<std::string>& names);

  /// Puts every prepared file in place, as the class comment says. Every
  /// file must have been finished by its OutputFile. On failure every old
  /// file is as it was and the error tells the first failure ("rename NAME:
  /// REASON", "sync NAME: REASON", ...); when giving a file back failed too,
  /// the journal stays for the next run and the text says so (kGiveBackLater).
  /// A signal that ends the run, arriving meanwhile, is held until the step
  /// it came in is done; then every file is given back and the signal ends
  /// the process. On success the signals stay held until removeOldFiles(),
  /// so that the run can tell the operator before anything stops it.
  Error putInPlace();

  /// After putInPlace() succeeded and the run has said so: removes the old
  /// files and lets the held signals through. Never fails; the destructor
  /// calls it too.
  void removeOldFiles();

  /// Stops the writing of every file of the set; safe from any thread. For
  /// a run that writes files on two threads: once one fails, the other need
  /// not go on. Each file's next write of its buffer fails with
  /// kStoppedText and removes its temporary; the set is not put in place.
  /// True for the call that stopped the set, false when it was stopped
  /// already: the first failure is the one to tell.
  bool stop() { return !stopped_.exchange(true, std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  static constexpr const char* kStoppedText = "stopped: another output file failed";

  /// What follows a failure of the swap when a file could not be given its
  /// old content back.
  static constexpr const char* kGiveBackLater =
      "; not every file could be given back its old content: the next run in this folder will "
      "do it";

 private:
  friend class OutputFile;
  struct Folder {
    std::string path;  // "" for the working folder, else ends in a separator
    std::string identity;
  };

  /// The prepared target of `name`; nullptr when `name` was not prepared.
  OutputTarget* find(const std::string& name);
  std::size_t folderIndex(const std::string& folder);
  Error syncNewFiles();
  Error swapSet(SwapSet* set);
  void commit();
  void discardAll();

  std::vector<OutputTarget> targets_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::vector<Folder> folders_;
  std::vector<FolderLock> locks_;
  std::optional<FatalSignalsHeld> held_;
  std::atomic<bool> stopped_{false};
};

/// The folders a run's outputs lead into (the working folder always), each
/// with the names there that its outputs lead to, and the rule of the names
/// the program writes its outputs under: all that a journal the run believes
/// may name.
struct OutputFolders {
  OutputNameRule isOutputName = nullptr;
  struct Folder {
    std::string path;  // "" for the working folder, else ends in a separator
    std::vector<std::string> names;
  };
  std::map<std::string, Folder> byIdentity;

  /// The names of the outputs of `folder`, by its identity.
  FolderOutputs outputsIn(const std::string& folder) const;
};

/// The folders that `names` (relative to the working folder) lead into,
/// and those that the working folder's entries of an output's name lead
/// into, a link left by an earlier run's store included; by `isOutputName`.
OutputFolders outputFoldersOf(const std::vector<std::string>& names, OutputNameRule isOutputName);

/// What the run says when giveBackEarlierRun gave files back.
inline constexpr const char* kEarlierRunGivenBack =
    "an earlier run stopped while putting its files in place; its files were given back their "
    "old content";

/// When `folder` ("" for the working folder; else ending in a separator)
/// holds a swap journal this program plainly wrote (recoverFolder, swap.h,
/// believed as `outputs` tells), gives every file it names its old content
/// back; `*gaveBack` is then true. A journal cut short (written by a run
/// that had changed nothing yet) is removed alone. Any other file of the
/// journal's name is left with everything beside it, and the error is what
/// journalRefusal says. Call holding the folder's lock. A journal that
/// cannot be read gives the reading's error ("read .rxsplit.journal:
/// REASON"), nothing changed. When a file keeps both copies the journal
/// stays and the error is "an earlier run stopped while putting its files
/// in place, and not every file could be given back its old content: NAME
/// keeps both copies: the old one is at BACKUP"; on another failure the
/// journal stays and the error is "an earlier run stopped while putting its
/// files in place, and its files could not be given back their old content:
/// REASON".
Error giveBackEarlierRun(const std::string& folder, const OutputFolders& outputs, bool* gaveBack);

}  // namespace rxsplit
