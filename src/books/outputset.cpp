#include "books/outputset.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "books/cleanuplist.h"
#include "books/journaltrust.h"
#include "books/leftovers.h"
#include "books/swapjournal.h"
#include "books/temporaryname.h"
#include "files/directory.h"
#include "files/pathparts.h"

namespace rxsplit {

namespace {

/// Puts `path` on the clean-up list in `*slot`, in place of what was there.
void listForCleanup(const std::string& path, std::size_t* slot) {
  FatalSignalsHeld held;
  dropFromCleanupList(slot);
  if (!path.empty()) *slot = addToCleanupList(path);
}

/// The folder's identity, for the order of the locks and for telling the
/// working folder apart.
std::string folderIdentity(const std::string& folder) {
  return identityOf(folder.empty() ? std::string(".") : folder);
}

}  // namespace

FolderOutputs OutputFolders::outputsIn(const std::string& folder) const {
  FolderOutputs outputs;
  outputs.isOutputName = isOutputName;
  const auto found = byIdentity.find(folderIdentity(folder));
  if (found != byIdentity.end()) outputs.ledTo = found->second.names;
  return outputs;
}

OutputFolders outputFoldersOf(const std::vector<std::string>& names, OutputNameRule isOutputName) {
  OutputFolders outputs;
  outputs.isOutputName = isOutputName;
  const std::string working = folderIdentity("");
  if (!working.empty()) outputs.byIdentity[working].path = "";
  std::vector<std::string> all = names;
  std::vector<std::string> entries;
  if (!listFolder("", &entries)) {
    for (std::string& entry : entries) {
      if (isOutputName != nullptr && isOutputName(entry)) all.push_back(std::move(entry));
    }
  }
  for (const std::string& name : all) {
    OutputPlace place;
    if (findOutputPlace(name, &place)) continue;
    const std::string folder = folderOf(place.path);
    const std::string identity = folderIdentity(folder);
    if (identity.empty()) continue;
    OutputFolders::Folder& held = outputs.byIdentity[identity];
    if (identity != working) held.path = folder;
    const std::string base = baseOf(place.path);
    if (std::find(held.names.begin(), held.names.end(), base) == held.names.end()) {
      held.names.push_back(base);
    }
  }
  return outputs;
}

Error giveBackEarlierRun(const std::string& folder, const OutputFolders& outputs, bool* gaveBack) {
  *gaveBack = false;
  std::vector<std::string> held;
  held.push_back(folderIdentity(folder));
  held.push_back(folderIdentity(""));
  std::vector<FolderLock> locks;
  // Another folder of the set is held as this one is while it is given back.
  auto hold = [&](const std::string& other) -> Error {
    const std::string identity = folderIdentity(other);
    if (identity.empty() || std::find(held.begin(), held.end(), identity) != held.end()) {
      return {};
    }
    FolderLock lock;
    if (Error err = lockFolder(other, &lock)) return err;
    locks.push_back(std::move(lock));
    held.push_back(identity);
    return {};
  };
  // A journal may name only the folders the outputs lead into: those the
  // run holds, or takes as it gives them back.
  auto scopeOf = [&](const std::string& journalFolder) {
    JournalScope scope;
    scope.outputs = outputs.outputsIn(journalFolder);
    const std::string own = folderIdentity(journalFolder);
    scope.holdsOtherFolder = [&outputs, own](const std::string& path) {
      const std::string identity = folderIdentity(path);
      return !identity.empty() && identity != own && outputs.byIdentity.count(identity) != 0;
    };
    return scope;
  };
  EarlierRun found = EarlierRun::kNone;
  std::vector<KeptBoth> keptBoth;
  Error err = recoverFolder(platformSwapCalls(), folder, scopeOf, hold, &found, &keptBoth);
  // No journal, one that cannot be read or is not believed, or one whose
  // set had come to stand.
  if (found == EarlierRun::kNone || found == EarlierRun::kFinished) return err;
  const std::string stopped = "an earlier run stopped while putting its files in place, and ";
  if (err) {
    return Error::failure(stopped +
                          "its files could not be given back their old content: " + err.message());
  }
  if (!keptBoth.empty()) {
    return Error::failure(
        stopped + "not every file could be given back its old content: " + keptBothText(keptBoth));
  }
  *gaveBack = found == EarlierRun::kGivenBack;
  return {};
}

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
  folders_.push_back({folder, identity});
  return folders_.size() - 1;
}

Error OutputSet::holdFolders(const std::vector<std::string>& names, OutputNameRule isOutputName,
                             bool* gaveBack) {
  *gaveBack = false;
  const std::string working = folderIdentity("");
  const OutputFolders outputs = outputFoldersOf(names, isOutputName);
  // Every folder once, by identity: two spellings of one folder take one lock.
  std::map<std::string, std::string> others;
  for (const std::string& name : names) {
    OutputPlace place;
    if (findOutputPlace(name, &place)) continue;  // prepare() tells why
    const std::string folder = folderOf(place.path);
    const std::string identity = folderIdentity(folder);
    if (!identity.empty() && identity != working) others.emplace(identity, folder);
  }
  for (const auto& [identity, folder] : others) {
    FolderLock lock;
    if (Error err = lockFolder(folder, &lock)) return err;
    locks_.push_back(std::move(lock));
  }
  for (const auto& [identity, folder] : others) {
    bool gave = false;
    if (Error err = giveBackEarlierRun(folder, outputs, &gave)) return err;
    *gaveBack = *gaveBack || gave;
  }
  removeLeftovers("", outputs.outputsIn(""));
  for (const auto& [identity, folder] : others) removeLeftovers(folder, outputs.outputsIn(folder));
  return {};
}

Error OutputSet::prepare(const std::vector<std::string>& names) {
  std::unordered_map<std::string, std::size_t> byIdentity;
  targets_.reserve(names.size());
  for (const std::string& name : names) {
    OutputPlace place;
    if (Error err = findOutputPlace(name, &place)) return err;
    if (place.facts.exists && !place.facts.regular) {
      return Error::failure(name + " cannot be replaced safely: it is not a regular file");
    }
    if (place.facts.exists && place.facts.links > 1) {
      return Error::failure(name + " cannot be replaced safely: it has other hard links");
    }
    OutputTarget target;
    target.name = name;
    target.file = std::move(place.path);
    target.existed = place.facts.exists;
    const std::string folder = folderOf(target.file);
    // An existing file by its identity; a new one by its folder's and its
    // name: the last letter keeps the two kinds apart.
    if (target.existed) {
      target.identity = place.facts.identity;
      target.identity.push_back('f');
    } else {
      target.identity = folderIdentity(folder);
      target.identity.push_back('/');
      target.identity.append(baseOf(target.file));
      target.identity.push_back('n');
    }
    target.folder = folderIndex(folder);
    const std::size_t index = targets_.size();
    auto [entry, added] = byIdentity.emplace(target.identity, index);
    if (!added) {
      return Error::failure(targets_[entry->second].name + " and " + name + " are the same file");
    }
    {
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
  return {};
}

OutputTarget* OutputSet::find(const std::string& name) {
  auto entry = byName_.find(name);
  return entry == byName_.end() ? nullptr : &targets_[entry->second];
}

void OutputSet::discardAll() {
  FatalSignalsHeld held;
  for (OutputTarget& target : targets_) {
    discardOutputTarget(&target);
    if (target.state == TargetState::kDiscarded) dropFromCleanupList(&target.slot);
  }
}

Error OutputSet::syncNewFiles() {
  // The new files' data reaches the disk before any name leads to them: one
  // syncfs per file system costs far less than an fsync per file when the
  // stores are many.
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    for (const OutputTarget& target : targets_) {
      if (target.folder != i) continue;
      if (Error err = syncFileSystemOf(folders_[i].path, target.name)) return err;
      break;
    }
  }
  return {};
}

Error OutputSet::swapSet(SwapSet* set) {
  set->mark = baseOf(targets_.front().temporary);
  set->folders.resize(folders_.size());
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    set->folders[i].path = folders_[i].path;
    if (Error err =
            fullFolderPath(folders_[i].path, &set->folders[i].fullPath, targets_.front().name)) {
      return err;
    }
  }
  for (OutputTarget& target : targets_) {
    SwapFolder& folder = set->folders[target.folder];
    if (target.existed) {
      target.backup = temporaryNameBeside(folder.path, baseOf(target.file),
                                          std::hash<std::string>{}(target.temporary));
    }
    folder.entries.push_back({baseOf(target.file), baseOf(target.temporary),
                              target.backup.empty() ? "" : baseOf(target.backup)});
    folder.names.push_back(target.name);
  }
  return {};
}

Error OutputSet::putInPlace() {
  for (const OutputTarget& target : targets_) {
    if (target.state != TargetState::kWhole) {
      discardAll();
      return Error::failure("rename " + target.name + ": the file is not complete");
    }
  }
  SwapSet set;
  if (Error err = syncNewFiles(); err || (err = swapSet(&set))) {
    discardAll();
    return err;
  }
  held_.emplace();
  SwapProgress progress;
  Error failure = putSetInPlace(platformSwapCalls(), set, &progress);
  if (!failure) {
    commit();
    return {};
  }
  std::vector<KeptBoth> keptBoth;
  const bool whole =
      !giveBackSet(platformSwapCalls(), set, progress, &keptBoth) && keptBoth.empty();
  // Where the journal stays, so do the temporaries it names: the next run
  // tells from them which names had been taken.
  for (OutputTarget& target : targets_) {
    target.state = whole ? TargetState::kGivenBack : TargetState::kDiscarded;
  }
  discardAll();
  if (!whole) failure = Error::failure(failure.message() + kGiveBackLater);
  // The signal that stopped the swap ends the process now, with every file
  // as it was; its handler finds nothing left to remove.
  held_.reset();
  return failure;
}

void OutputSet::commit() {
  // With the signals held: the old files go on the clean-up list in place
  // of the temporaries, which are gone.
  for (OutputTarget& target : targets_) {
    target.state = TargetState::kCommitted;
    target.temporary.clear();
    target.oldAt = target.backup;
    dropFromCleanupList(&target.slot);
    if (!target.oldAt.empty()) target.slot = addToCleanupList(target.oldAt);
  }
}

void OutputSet::removeOldFiles() {
  for (OutputTarget& target : targets_) {
    if (target.state != TargetState::kCommitted || target.oldAt.empty()) continue;
    [[maybe_unused]] Error ignored = removeName(target.oldAt, target.name);
    listForCleanup("", &target.slot);
    target.oldAt.clear();
  }
  held_.reset();
}

Error openOutputTarget(OutputTarget* target) {
  return openTemporary(target->temporary, target->name, &target->fd);
}

Error completeOutputTarget(OutputTarget* target) {
  const int fd = target->fd;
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
  if (target->state != TargetState::kPrepared && target->state != TargetState::kWhole &&
      target->state != TargetState::kGivenBack) {
    return;
  }
  if (!target->temporary.empty()) {
    [[maybe_unused]] Error ignored = removeName(target->temporary, target->name);
    target->temporary.clear();
  }
  target->state = TargetState::kDiscarded;
}

}  // namespace rxsplit
