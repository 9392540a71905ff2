#include "books/swap.h"

#include <optional>
#include <utility>

#include "books/fileidentity.h"
#include "books/swapprimitives.h"
#include "process/signals.h"

namespace rxsplit {

namespace {

class PlatformSwapCalls final : public SwapCalls {
 public:
  Error writeJournal(const std::string& path, const std::string& bytes) override {
    return writeDurableFile(path, bytes, kSwapJournalName);
  }
  Error readJournal(const std::string& path, OwnFileFacts* facts, std::string* bytes) override {
    return readOwnFile(path, kLongestJournal, facts, bytes, path);
  }
  Error keepOldAt(const std::string& file, const std::string& backup, const std::string& temporary,
                  const std::string& name) override {
    return rxsplit::keepOldAt(file, backup, temporary, name);
  }
  Error placeNew(const std::string& temporary, const std::string& file, const std::string& backup,
                 bool replacing, const std::string& name) override {
    return rxsplit::placeNew(temporary, file, backup, replacing, name);
  }
  Error giveBackOld(const std::string& backup, const std::string& file,
                    const std::string& name) override {
    return rxsplit::giveBackOld(backup, file, name);
  }
  void showOutput(const std::string& file) override { rxsplit::showOutput(file); }
  Error removeName(const std::string& path, const std::string& name) override {
    return rxsplit::removeName(path, name);
  }
  Error syncFolder(const std::string& folder, const std::string& name) override {
    return rxsplit::syncFolder(folder, name);
  }
  bool exists(const std::string& path) override { return nameExists(path); }
  bool sameFile(const std::string& a, const std::string& b) override {
    return rxsplit::sameFile(a, b);
  }
  bool stopWanted() override { return fatalSignalWaiting(); }
};

Error stopped() { return Error::failure("stopped by a signal"); }

/// Writes the journal of the `index`-th folder of `set` and syncs its folder.
Error writeJournalOf(SwapCalls& calls, const SwapSet& set, std::size_t index) {
  const SwapFolder& folder = set.folders[index];
  if (Error err =
          calls.writeJournal(folder.path + kSwapJournalName, journalText(journalOf(set, index)))) {
    return err;
  }
  return calls.syncFolder(folder.path, folder.names.front());
}

/// Removes the journal of `folder` and syncs the folder, its errors naming `name`.
Error removeJournalOf(SwapCalls& calls, const std::string& folder, const std::string& name) {
  if (Error err = calls.removeName(folder + kSwapJournalName, kSwapJournalName)) return err;
  return calls.syncFolder(folder, name);
}

Error writeJournals(SwapCalls& calls, const SwapSet& set, SwapProgress* progress) {
  for (std::size_t i = 0; i < set.folders.size(); ++i) {
    if (calls.stopWanted()) return stopped();
    ++progress->journals;
    if (Error err = writeJournalOf(calls, set, i)) return err;
  }
  return {};
}

Error syncEveryFolder(SwapCalls& calls, const std::vector<SwapFolder>& folders) {
  for (const SwapFolder& folder : folders) {
    if (Error err = calls.syncFolder(folder.path, folder.names.front())) return err;
  }
  return {};
}

Error keepEveryOldFile(SwapCalls& calls, const std::vector<SwapFolder>& folders) {
  for (const SwapFolder& folder : folders) {
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
      const JournalEntry& entry = folder.entries[i];
      if (entry.backup.empty()) continue;
      if (calls.stopWanted()) return stopped();
      if (Error err = calls.keepOldAt(folder.path + entry.file, folder.path + entry.backup,
                                      folder.path + entry.temporary, folder.names[i])) {
        return err;
      }
    }
  }
  // A backup made by rename must be on the disk before a temporary takes
  // the name, or a power cut could keep the rename over it alone.
  return syncEveryFolder(calls, folders);
}

Error placeEveryNewFile(SwapCalls& calls, const std::vector<SwapFolder>& folders) {
  for (const SwapFolder& folder : folders) {
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
      const JournalEntry& entry = folder.entries[i];
      if (calls.stopWanted()) return stopped();
      if (Error err = calls.placeNew(folder.path + entry.temporary, folder.path + entry.file,
                                     entry.backup.empty() ? "" : folder.path + entry.backup,
                                     !entry.backup.empty(), folder.names[i])) {
        return err;
      }
    }
  }
  return syncEveryFolder(calls, folders);
}

Error removeJournals(SwapCalls& calls, const std::vector<SwapFolder>& folders,
                     SwapProgress* progress) {
  if (calls.stopWanted()) return stopped();
  progress->removing = true;
  // The first folder's journal first, on the disk before the others go:
  // its removal is the one moment the whole set stands.
  for (const SwapFolder& folder : folders) {
    if (Error err = removeJournalOf(calls, folder.path, folder.names.front())) return err;
  }
  return {};
}

/// The set of `folder` stands: its journal goes, and the old files with it.
Error finishFolder(SwapCalls& calls, const std::string& folder, const Journal& journal) {
  if (Error err = removeJournalOf(calls, folder, kSwapJournalName)) return err;
  for (const JournalEntry& entry : journal.entries) {
    if (Error err = calls.removeName(folder + entry.temporary, folder + entry.file)) return err;
    if (entry.backup.empty()) continue;
    if (Error err = calls.removeName(folder + entry.backup, folder + entry.file)) return err;
  }
  return {};
}

/// The names of the outputs of `journal` in `folder`, as a run there knows them.
std::vector<std::string> namesIn(const std::string& folder, const Journal& journal) {
  std::vector<std::string> names;
  for (const JournalEntry& entry : journal.entries) names.push_back(folder + entry.file);
  return names;
}

/// Reads the journal of `folder`, believed as `scopeOf` that folder
/// tells; nullopt in `*journal` when there is none or it is cut short
/// (`*cutShort`). A journal not believed is refused.
Error readJournalOf(SwapCalls& calls, const std::string& folder, const JournalScopeOf& scopeOf,
                    std::optional<Journal>* journal, bool* cutShort) {
  journal->reset();
  *cutShort = false;
  const std::string path = folder + kSwapJournalName;
  OwnFileFacts facts;
  std::string text;
  if (Error err = calls.readJournal(path, &facts, &text)) return err;
  if (!facts.found) return {};
  Journal believed;
  const JournalVerdict verdict = trustJournal(facts, text, scopeOf(folder), &believed);
  if (Error err = journalRefusal(verdict, path)) return err;
  *cutShort = verdict == JournalVerdict::kCutShort;
  if (!*cutShort) *journal = std::move(believed);
  return {};
}

/// Gives one output back, or puts it in `*keptBoth` when it keeps both copies.
Error giveBackEntry(SwapCalls& calls, const std::string& folder, const JournalEntry& entry,
                    const std::string& name, std::vector<KeptBoth>* keptBoth) {
  const std::string file = folder + entry.file;
  const std::string temporary = folder + entry.temporary;
  if (entry.backup.empty()) {
    // A new name: it is ours only once our temporary has taken it.
    if (calls.exists(temporary)) return {};
    return calls.removeName(file, name);
  }
  const std::string backup = folder + entry.backup;
  // No backup: the old file never left its name, or it is back already;
  // it may have been hidden just before its backup name was made.
  if (!calls.exists(backup)) {
    calls.showOutput(file);
    return {};
  }
  if (calls.exists(temporary) && calls.exists(file) && !calls.sameFile(file, backup)) {
    // The temporary never took the name, yet another file has it now.
    keptBoth->push_back({name, backup, ""});
    return {};
  }
  if (Error err = calls.giveBackOld(backup, file, name)) {
    keptBoth->push_back({name, backup, err.message()});
  }
  return {};
}

}  // namespace

SwapCalls& platformSwapCalls() {
  static PlatformSwapCalls calls;
  return calls;
}

Journal journalOf(const SwapSet& set, std::size_t index) {
  Journal journal;
  journal.set = set.mark;
  if (index == 0) {
    for (std::size_t i = 1; i < set.folders.size(); ++i) {
      journal.others.push_back(set.folders[i].fullPath);
    }
  } else {
    journal.first = set.folders.front().fullPath;
  }
  journal.entries = set.folders[index].entries;
  return journal;
}

Error putSetInPlace(SwapCalls& calls, const SwapSet& set, SwapProgress* progress) {
  if (Error err = writeJournals(calls, set, progress)) return err;
  if (Error err = keepEveryOldFile(calls, set.folders)) return err;
  if (Error err = placeEveryNewFile(calls, set.folders)) return err;
  return removeJournals(calls, set.folders, progress);
}

Error giveBackFolder(SwapCalls& calls, const std::string& folder,
                     const std::vector<JournalEntry>& entries,
                     const std::vector<std::string>& names, std::vector<KeptBoth>* keptBoth) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (Error err = giveBackEntry(calls, folder, entries[i], names[i], keptBoth)) return err;
  }
  const std::string& name = names.empty() ? std::string(kSwapJournalName) : names.front();
  if (Error err = calls.syncFolder(folder, name)) return err;
  if (!keptBoth->empty()) return {};
  // Once the journal is gone no later run looks at these names again: the
  // temporaries left by a cut after this point are leftovers, and so is a
  // name that cannot be removed now (on Windows, the second name of a file
  // another program holds open), for the sweep of a later run.
  if (Error err = removeJournalOf(calls, folder, name)) return err;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    [[maybe_unused]] Error ignored = calls.removeName(folder + entries[i].temporary, names[i]);
    // Still there only when it was a second name of the file given back.
    if (!entries[i].backup.empty()) {
      ignored = calls.removeName(folder + entries[i].backup, names[i]);
    }
  }
  return {};
}

Error giveBackSet(SwapCalls& calls, const SwapSet& set, const SwapProgress& progress,
                  std::vector<KeptBoth>* keptBoth) {
  // Giving back must be as safe from a cut as the swap was: the journals
  // come back first, the set's own last, so that a cut before it leaves the
  // new set standing everywhere.
  if (progress.removing) {
    for (std::size_t i = set.folders.size(); i-- > 0;) {
      if (Error err = writeJournalOf(calls, set, i)) return err;
    }
  }
  Error first;
  for (std::size_t i = progress.journals; i-- > 0;) {
    const SwapFolder& folder = set.folders[i];
    Error err = giveBackFolder(calls, folder.path, folder.entries, folder.names, keptBoth);
    if (err && !first) first = std::move(err);
  }
  return first;
}

Error recoverFolder(SwapCalls& calls, const std::string& folder, const JournalScopeOf& scopeOf,
                    const std::function<Error(const std::string&)>& hold, EarlierRun* found,
                    std::vector<KeptBoth>* keptBoth) {
  *found = EarlierRun::kNone;
  std::optional<Journal> journal;
  bool cutShort = false;
  if (Error err = readJournalOf(calls, folder, scopeOf, &journal, &cutShort)) return err;
  if (cutShort) {
    // Cut short while it was written: nothing had been changed under it.
    if (Error err = removeJournalOf(calls, folder, kSwapJournalName)) return err;
    *found = EarlierRun::kCutShort;
    return {};
  }
  if (!journal) return {};
  if (journal->first) {
    std::optional<Journal> first;
    bool firstCutShort = false;
    if (Error err = readJournalOf(calls, *journal->first, scopeOf, &first, &firstCutShort))
      return err;
    if (!first || first->set != journal->set) {
      *found = EarlierRun::kFinished;
      return finishFolder(calls, folder, *journal);
    }
  } else {
    // Every journal is read, and believed, before any file is changed.
    std::vector<std::pair<std::string, Journal>> theirs;
    for (const std::string& other : journal->others) {
      if (Error err = hold(other)) return err;
      std::optional<Journal> read;
      bool readCutShort = false;
      if (Error err = readJournalOf(calls, other, scopeOf, &read, &readCutShort)) return err;
      if (!read || read->set != journal->set) continue;  // given back already
      theirs.emplace_back(other, std::move(*read));
    }
    for (const auto& [other, their] : theirs) {
      if (Error err =
              giveBackFolder(calls, other, their.entries, namesIn(other, their), keptBoth)) {
        return err;
      }
    }
  }
  *found = EarlierRun::kGivenBack;
  return giveBackFolder(calls, folder, journal->entries, namesIn(folder, *journal), keptBoth);
}

std::string keptBothText(const std::vector<KeptBoth>& keptBoth) {
  std::string text;
  for (const KeptBoth& kept : keptBoth) {
    if (!text.empty()) text += "; ";
    text += kept.name + " keeps both copies: the old one is at " + kept.backup;
    if (!kept.reason.empty()) text += " (" + kept.reason + ")";
  }
  return text;
}

}  // namespace rxsplit
