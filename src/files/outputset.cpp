/*
 * Replaces a group of output files together, so that a failure on the way gives the old content
 * back. A caller takes the folder locks with holdFolders(), gets a temporary per target from
 * prepare(), opens, fills and completes each one, then calls putInPlace(). The swap writes a
 * journal in each folder before its first rename, and the durable removal of the journals commits
 * the new set. A target's state, `temporary` and `oldAt` tell the later steps which names on disk
 * are still theirs to remove or rename back.
 */
#include "files/outputset.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "files/cleanuplist.h"
#include "files/leftovers.h"
#include "files/pathparts.h"
#include "files/swapjournal.h"
#include "files/temporaryname.h"

namespace rxsplit {

namespace {

/// Puts `path` on the clean-up list in `*slot`, in place of what was there.
void listForCleanup(const std::string& path, std::size_t* slot) {
  // Held over both steps, so that a fatal signal cannot arrive when the old entry is gone and the
  // new one not yet listed.
  FatalSignalsHeld held;
  dropFromCleanupList(slot);
  if (!path.empty()) *slot = addToCleanupList(path);
}

/// The folder's identity, for the order of the locks and for telling the
/// working folder apart.
std::string folderIdentity(const std::string& folder) {
  // An empty folder stands for the working folder and is looked up as ".".
  return identityOf(folder.empty() ? std::string(".") : folder);
}

// Undoes one journal entry. The journal is written before the first change and does not say which
// changes followed, so the names on disk must tell how far the swap came. An entry that was
// already undone reaches the last line, so a recovery that failed halfway can be run again.
Error recoverEntry(const std::string& folder, const JournalEntry& entry) {
  // Plain joining: `folder` has to be empty or end with its separator.
  const std::string file = folder + entry.file;
  const std::string temporary = folder + entry.temporary;
  // The journal names a backup for every old file, even when files are exchanged and none is made.
  // What counts is whether it exists.
  if (!entry.backup.empty() && !identityOf(folder + entry.backup).empty()) {
    // The old file was renamed away first: it goes back over whatever the
    // name leads to now.
    if (Error err = renameOver(folder + entry.backup, file, entry.file)) return err;
    // The temporary is still there if the run stopped before the new file took the name.
    return removeName(temporary, entry.file);
  }
  // A file that is not there has an empty identity too, so without the first test an entry with no
  // recorded identity would match a missing file.
  if (!entry.identity.empty() && identityOf(file) == entry.identity) {
    if (entry.backup.empty()) return removeName(file, entry.file);  // it was new
    // Exchanged: the temporary's name leads to the old file.
    return renameOver(temporary, file, entry.file);
  }
  return removeName(temporary, entry.file);  // never put in place
}

}  // namespace

// Sets `*gaveBack` only when a readable journal was worked through. An unreadable one is just
// removed: swap() renames nothing until every journal is written and synced, so no change can have
// followed it.
Error giveBackEarlierRun(const std::string& folder, bool* gaveBack) {
  *gaveBack = false;
  const std::string journal = folder + kSwapJournalName;
  std::string text;
  bool found = false;
  auto failed = [](const Error& err) {
    return Error::failure(
        "an earlier run stopped while putting its files in place, and its files could not be "
        "given back their old content: " +
        err.message());
  };
  if (Error err = readSmallFile(journal, &text, &found, kSwapJournalName)) return failed(err);
  if (!found) return {};
  const auto entries = parseJournal(text);
  if (entries) {
    for (const JournalEntry& entry : *entries) {
      if (Error err = recoverEntry(folder, entry)) return failed(err);
    }
    // The restored names must be durable before the journal goes. Otherwise a crash could keep the
    // removal, lose the renames and leave nothing to recover from.
    if (Error err = syncFolder(folder, kSwapJournalName)) return failed(err);
  }
  if (Error err = removeName(journal, kSwapJournalName)) return failed(err);
  if (Error err = syncFolder(folder, kSwapJournalName)) return failed(err);
  *gaveBack = entries.has_value();
  return {};
}

// Committed targets lose their old files first. discardAll() passes those over and removes the
// temporaries of targets that never got that far.
OutputSet::~OutputSet() {
  removeOldFiles();
  discardAll();
}

std::size_t OutputSet::folderIndex(const std::string& folder) {
  // By identity: two spellings of one folder share its one journal.
  const std::string identity = folderIdentity(folder);
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i].identity == identity) return i;
  }
  // Callers keep the index, which stays valid when the vector grows, unlike a pointer.
  folders_.push_back({folder, identity, PlaceWay::kExchange, false});
  return folders_.size() - 1;
}

Error OutputSet::holdFolders(const std::vector<std::string>& names, bool* gaveBack) {
  *gaveBack = false;
  const std::string working = folderIdentity("");
  // Every folder once, by identity: two spellings of one folder take one lock.
  std::map<std::string, std::string> others;
  std::map<std::string, std::vector<std::string>> outputsIn;
  for (const std::string& name : names) {
    OutputPlace place;
    if (findOutputPlace(name, &place)) continue;  // prepare() tells why
    const std::string folder = folderOf(place.path);
    const std::string identity = folderIdentity(folder);
    // Folders without an identity would all share the empty key, so they are left out.
    if (identity.empty()) continue;
    outputsIn[identity].push_back(baseOf(place.path));
    // The first spelling of a folder is kept. The working folder gets no lock here.
    if (identity != working) others.emplace(identity, folder);
  }
  // The map is sorted by identity, so runs that share folders take their locks in the same order.
  for (const auto& [identity, folder] : others) {
    FolderLock lock;
    if (Error err = lockFolder(folder, &lock)) return err;
    // Stored before the recovery, which needs the lock: the journal of a run still at work would
    // look like that of a stopped one.
    locks_.push_back(std::move(lock));
    bool gave = false;
    if (Error err = giveBackEarlierRun(folder, &gave)) return err;
    *gaveBack = *gaveBack || gave;
  }
  // Leftovers go only after the recovery, which still needs the temporaries and backups that a
  // journal names.
  removeLeftovers("", outputsIn[working]);
  for (const auto& [identity, folder] : others) removeLeftovers(folder, outputsIn[identity]);
  return {};
}

// On failure the targets prepared so far stay in the set, and discardAll() or the destructor
// removes their temporaries.
Error OutputSet::prepare(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::size_t> byIdentity;
  targets_.reserve(names.size());
  for (const std::string& name : names) {
    OutputPlace place;
    if (Error err = findOutputPlace(name, &place)) return err;
    if (place.facts.exists && !place.facts.regular) {
      return Error::failure(name + " cannot be replaced safely: it is not a regular file");
    }
    // A rename changes one name only; the file's other names would go on leading to the old
    // content.
    if (place.facts.exists && place.facts.links > 1) {
      return Error::failure(name + " cannot be replaced safely: it has other hard links");
    }
    OutputTarget target;
    target.name = name;
    target.file = std::move(place.path);
    target.existed = place.facts.exists;
    const std::string folder = folderOf(target.file);
    // An existing file is known by its own identity, a new one by its folder's identity and base
    // name, so "new.csv" and "./new.csv" match before either exists. The prefixes "f" and "n" keep
    // the two kinds apart.
    target.identity = target.existed ? "f" + place.facts.identity
                                     : "n" + folderIdentity(folder) + "/" + baseOf(target.file);
    target.folder = folderIndex(folder);
    const std::size_t index = targets_.size();
    auto [entry, added] = byIdentity.emplace(target.identity, index);
    if (!added) {
      return Error::failure(targets_[entry->second].name + " and " + name + " are the same file");
    }
    {
      // No fatal signal can fall between making the temporary and listing it, which would leave it
      // on disk.
      FatalSignalsHeld held;
      if (Error err =
              createPrivateTemporary(target.file, target.existed, name, &target.temporary)) {
        return err;
      }
      target.slot = addToCleanupList(target.temporary);
    }
    target.state = TargetState::kPrepared;
    byName_.emplace(name, index);
    targets_.push_back(std::move(target));
  }
  if (seams_.startWithBackups) {
    for (Folder& folder : folders_) folder.way = PlaceWay::kBackup;
  }
  return {};
}

// Takes the name as it was spelled for prepare() and returns null for others. The pointer leads
// into `targets_`, so it must not be kept over another prepare().
OutputTarget* OutputSet::find(const std::string& name) {
  auto entry = byName_.find(name);
  return entry == byName_.end() ? nullptr : &targets_[entry->second];
}

void OutputSet::discardAll() {
  for (OutputTarget& target : targets_) discardOutputTarget(&target);
}

Error OutputSet::putInPlace() {
  for (const OutputTarget& target : targets_) {
    // One incomplete file stops the whole set before any name has changed.
    if (target.state != TargetState::kWhole) {
      discardAll();
      return Error::failure("rename " + target.name + ": the file is not complete");
    }
  }
  // The new files' data reaches the disk before any name leads to them: one
  // syncfs per file system costs far less than an fsync per file when the
  // stores are many.
  for (const Folder& folder : folders_) {
    for (const OutputTarget& target : targets_) {
      if (&folders_[target.folder] != &folder) continue;
      if (Error err = syncFileSystemOf(folder.path, target.name)) {
        discardAll();
        return err;
      }
      // One target per folder is enough: it only lends its name to the error message.
      break;
    }
  }
  // Fatal signals wait from here on. After a success they stay held until removeOldFiles() has
  // run.
  held_.emplace();
  std::size_t placed = 0;
  Error failure = swap(&placed);
  if (!failure) return {};
  // Must come before discardAll(), which leaves placed targets alone and so could not undo them.
  giveBack(placed, &failure);
  discardAll();
  // The signal that stopped the swap ends the process now, with every file
  // as it was; its handler finds nothing left to remove.
  held_.reset();
  return failure;
}

// `*placed` counts the targets already in place, also when this returns an error: giveBack()
// starts from it.
Error OutputSet::swap(std::size_t* placed) {
  // Step 0 comes before the journals, 1 to n before each of n targets, n + 1 after the last. With
  // two targets the numbers are 0, 1, 2 and 3.
  auto step = [&](std::size_t number) -> Error {
    if (fatalSignalWaiting()) return Error::failure("stopped by a signal");
    if (seams_.beforeStep) return seams_.beforeStep(number);
    return {};
  };
  if (Error err = step(0)) return err;
  // Each folder's journal names every change the swap makes there, before
  // the first.
  std::vector<std::vector<JournalEntry>> journals(folders_.size());
  for (OutputTarget& target : targets_) {
    const std::string folder = folders_[target.folder].path;
    if (target.existed) {
      target.backup = temporaryNameBeside(folder, baseOf(target.file),
                                          std::hash<std::string>{}(target.temporary));
    }
    // Read while the temporary still has its own name; recovery compares it with what the final
    // name leads to.
    target.newIdentity = identityOf(target.temporary);
    journals[target.folder].push_back({baseOf(target.file), baseOf(target.temporary),
                                       target.backup.empty() ? "" : baseOf(target.backup),
                                       target.newIdentity});
  }
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    Folder& folder = folders_[i];
    const std::string& name = targets_.front().name;
    // Set before the write, so that giveBack() also removes a journal that was only partly
    // written.
    folder.journal = true;
    if (Error err = writeDurableFile(folder.path + kSwapJournalName, journalText(journals[i]),
                                     kSwapJournalName)) {
      return err;
    }
    // Makes the journal's name durable before the first rename that it would have to undo.
    if (Error err = syncFolder(folder.path, name)) return err;
  }
  for (OutputTarget& target : targets_) {
    if (Error err = step(1 + *placed)) return err;
    Folder& folder = folders_[target.folder];
    // The folder's way is passed by pointer and read again below, since the call can change it;
    // the folder's next target then starts with the changed one.
    if (Error err = placeKeepingOld(target.temporary, target.file, target.backup, target.existed,
                                    &folder.way, target.name)) {
      return err;
    }
    target.state = TargetState::kPlaced;
    if (!target.existed) {
      target.oldAt.clear();
    } else {
      target.oldAt = folder.way == PlaceWay::kExchange ? target.temporary : target.backup;
    }
    // Cleared because after an exchange this name leads to the old file, which
    // discardOutputTarget() would otherwise delete.
    target.temporary.clear();
    dropFromCleanupList(&target.slot);  // the name may now lead to the old file
    ++*placed;
  }
  // The last point at which a waiting signal still gives the old set back.
  if (Error err = step(1 + *placed)) return err;
  // The new names must be durable while the journals still exist, or a crash could leave a mixed
  // set without a record of it.
  for (const Folder& folder : folders_) {
    if (Error err = syncFolder(folder.path, targets_.front().name)) return err;
  }
  // The new set stands once the journals are gone for good.
  for (Folder& folder : folders_) {
    if (Error err = removeName(folder.path + kSwapJournalName, kSwapJournalName)) return err;
    folder.journal = false;
  }
  for (const Folder& folder : folders_) {
    // Until the removal is durable a crash may still give the old set
    // back: a failure here gives it back too, so that the run says what
    // the folder holds.
    if (Error err = syncFolder(folder.path, targets_.front().name)) return err;
  }
  for (OutputTarget& target : targets_) {
    // From here nothing is given back: the old files are waste and go on the clean-up list.
    target.state = TargetState::kCommitted;
    if (!target.oldAt.empty()) target.slot = addToCleanupList(target.oldAt);
  }
  return {};
}

bool OutputSet::giveBack(std::size_t placed, Error* failure) {
  bool whole = true;
  // Backwards from the last placed target; with `placed` at 2 it visits 1, then 0.
  for (std::size_t i = placed; i-- > 0;) {
    OutputTarget& target = targets_[i];
    if (target.state != TargetState::kPlaced) continue;
    // An empty `oldAt` means there was no old file, so giving back is removing the new one.
    Error err = target.oldAt.empty() ? removeName(target.file, target.name)
                                     : renameOver(target.oldAt, target.file, target.name);
    if (err) {
      // The other targets are still tried, but the journals stay, so that a later run can finish
      // the work.
      whole = false;
      continue;
    }
    target.oldAt.clear();
    target.state = TargetState::kGivenBack;
  }
  if (whole) {
    for (const Folder& folder : folders_) {
      if (syncFolder(folder.path, targets_.front().name)) whole = false;
    }
  }
  if (whole) {
    for (Folder& folder : folders_) {
      if (!folder.journal) continue;
      if (removeName(folder.path + kSwapJournalName, kSwapJournalName)) {
        whole = false;
        continue;
      }
      folder.journal = false;
      // May fail without harm: a journal that reappears after a crash lists only changes already
      // undone.
      [[maybe_unused]] Error ignored = syncFolder(folder.path, targets_.front().name);
    }
  }
  if (!whole) *failure = Error::failure(failure->message() + kGiveBackLater);
  return whole;
}

void OutputSet::removeOldFiles() {
  for (OutputTarget& target : targets_) {
    if (target.state != TargetState::kCommitted || target.oldAt.empty()) continue;
    // The new set already stands, so an old file that cannot be removed does not fail the run.
    [[maybe_unused]] Error ignored = removeName(target.oldAt, target.name);
    listForCleanup("", &target.slot);
    target.oldAt.clear();
  }
  // Lets the signals held since putInPlace() through, now that the old files have been dealt with.
  held_.reset();
}

Error openOutputTarget(OutputTarget* target) {
  return openTemporary(target->temporary, target->name, &target->fd);
}

Error completeOutputTarget(OutputTarget* target) {
  const int fd = target->fd;
  // Given up before the close, so that discardOutputTarget() does not close the same descriptor
  // again on failure.
  target->fd = -1;
  if (Error err =
          closeWholeTemporary(fd, target->existed ? target->file : std::string(), target->name)) {
    discardOutputTarget(target);
    return err;
  }
  target->state = TargetState::kWhole;
  return {};
}

void discardOutputTarget(OutputTarget* target) {
  closeQuietly(target->fd);
  target->fd = -1;
  // Names of placed or committed targets may lead to files that are still needed, so only the
  // descriptor is closed for them.
  if (target->state != TargetState::kPrepared && target->state != TargetState::kWhole &&
      target->state != TargetState::kGivenBack) {
    return;
  }
  // Empty for a target that was placed and given back: there is nothing left to remove.
  if (!target->temporary.empty()) {
    FatalSignalsHeld held;
    [[maybe_unused]] Error ignored = removeName(target->temporary, target->name);
    dropFromCleanupList(&target->slot);
    target->temporary.clear();
  }
  target->state = TargetState::kDiscarded;
}

}  // namespace rxsplit
