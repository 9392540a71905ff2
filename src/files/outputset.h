#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "error.h"
#include "files/folderlock.h"
#include "files/outputtarget.h"
#include "files/swapprimitives.h"
#include "process/signals.h"

namespace rxsplit {

/// The output files of one run, changed as one: every file is prepared
/// whole before any is changed, then all are put in place in one short step
/// that a crash at any moment cannot leave half done.
///
/// prepare() checks every name and makes each one's hidden temporary before
/// a byte is written; OutputFile::create(name, set) writes into it, and
/// OutputFile::finish() leaves it whole. putInPlace() then brings the new
/// files to the disk, writes a journal into each folder it changes
/// (swapjournal.h) and makes it durable, puts each file in place keeping
/// the old one (by exchanging the two names where the file system can, else
/// by renaming the old file to a backup name first), makes the folders
/// durable and removes the journals: that removal is the moment the new set
/// stands. Before it, a failure or a signal gives every file its old
/// content back; a crash leaves the journal, and the next run's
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
  /// included (removeLeftovers). Call before prepare(); the locks live as
  /// long as the set.
  Error holdFolders(const std::vector<std::string>& names, bool* gaveBack);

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

  /// For tests: called before each step of the swap with the step's number
  /// (0 before the journals are written; then after the journals, 1 + i
  /// before file i is put in place; 1 + the number of files before the
  /// journals are removed). A failure it returns is taken as that step's.
  /// `startWithBackups` makes every folder go the way of a file system that
  /// cannot exchange two names.
  struct TestSeams {
    std::function<Error(std::size_t step)> beforeStep;
    bool startWithBackups = false;
  };
  void setTestSeams(TestSeams seams) { seams_ = std::move(seams); }

 private:
  friend class OutputFile;
  struct Folder {
    std::string path;  // "" for the working folder, else ends in a separator
    std::string identity;
    PlaceWay way = PlaceWay::kExchange;
    bool journal = false;  // its journal is written and not removed yet
  };

  /// The prepared target of `name`; nullptr when `name` was not prepared.
  OutputTarget* find(const std::string& name);
  std::size_t folderIndex(const std::string& folder);
  Error swap(std::size_t* placed);
  /// Gives the first `placed` targets back, the last first, and removes the
  /// journals; false when a file could not be given back (the journals stay).
  bool giveBack(std::size_t placed, Error* failure);
  void discardAll();

  std::vector<OutputTarget> targets_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::vector<Folder> folders_;
  std::vector<FolderLock> locks_;
  std::optional<FatalSignalsHeld> held_;
  std::atomic<bool> stopped_{false};
  TestSeams seams_;
};

/// What the run says when giveBackEarlierRun gave files back.
inline constexpr const char* kEarlierRunGivenBack =
    "an earlier run stopped while putting its files in place; its files were given back their "
    "old content";

/// When `folder` ("" for the working folder; else ending in a separator)
/// holds a swap journal, gives every file it names its old content back (a
/// file that was new is removed), removes the temporaries it names, makes
/// that durable and removes the journal; `*gaveBack` is then true. A
/// journal cut short (written by a run that had renamed nothing yet) is
/// removed alone. Call holding the folder's lock. On failure the journal
/// stays and the error is "an earlier run stopped while putting its files
/// in place, and its files could not be given back their old content:
/// REASON".
Error giveBackEarlierRun(const std::string& folder, bool* gaveBack);

}  // namespace rxsplit
