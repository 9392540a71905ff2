#include "books/journaltrust.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <string_view>
#include <vector>

#include "books/temporaryname.h"

namespace rxsplit {

namespace {

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

/// An entry of the journal's own folder: no folder part, no way out of it.
bool isPlainEntry(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || isControl(c); });
}

/// A folder as the journals name the set's others: a full path that ends
/// in a separator, which the run holds.
bool isHeldFolder(const std::string& path, const JournalScope& scope) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) return false;
  if (std::any_of(path.begin(), path.end(), isControl)) return false;
  return scope.holdsOtherFolder && scope.holdsOtherFolder(path);
}

/// One check per name of a "file" line, in the line's order, each given
/// the name and the entry's file; a name added to the line adds its check.
using FieldCheck = bool (*)(std::string_view field, std::string_view file);
constexpr FieldCheck kFieldChecks[] = {
    // file: checked against the folder's outputs, below
    [](std::string_view, std::string_view) { return true; },
    // temporary
    [](std::string_view field, std::string_view file) { return isTemporaryNameOf(field, file); },
    // backup, none for a new file
    [](std::string_view field, std::string_view file) {
      return field.empty() || isTemporaryNameOf(field, file);
    },
};

bool entryIsOurs(const JournalEntry& entry, const FolderOutputs& outputs,
                 std::set<std::string>* names) {
  const std::string* fields[] = {&entry.file, &entry.temporary, &entry.backup};
  static_assert(std::size(fields) == std::size(kFieldChecks));
  if (!isPlainEntry(entry.file) || !outputs.holds(entry.file)) return false;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (!kFieldChecks[i](*fields[i], entry.file)) return false;
  }
  // The file, the temporary and the backup: none twice in the journal.
  for (const std::string* name : fields) {
    if (!name->empty() && !names->insert(*name).second) return false;
  }
  return true;
}

/// Whether the line just added to `journal` (the `index`-th after the first
/// line) holds only what this program writes there.
bool lastLineIsOurs(const Journal& journal, std::size_t index, const JournalScope& scope,
                    std::set<std::string>* names, std::set<std::string>* folders,
                    std::size_t* entries) {
  if (index == 0) return baseOfTemporaryName(journal.set).has_value();
  if (journal.entries.size() > *entries) {
    ++*entries;
    return entryIsOurs(journal.entries.back(), scope.outputs, names);
  }
  const std::string& folder = journal.first ? *journal.first : journal.others.back();
  return isHeldFolder(folder, scope) && folders->insert(folder).second;
}

/// A first line of some release's journal whose version is not ours.
bool isOtherRelease(const std::string& first) {
  const std::string_view prefix = kJournalVersionPrefix;
  if (first.size() <= prefix.size() || first.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view version = std::string_view(first).substr(prefix.size());
  return version.size() <= 9 &&
         std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

JournalVerdict trustJournal(const OwnFileFacts& facts, const std::string& text,
                            const JournalScope& scope, Journal* journal) {
  *journal = Journal();
  if (!facts.found || !facts.regular || !facts.ownedByUser || facts.size > kLongestJournal ||
      text.size() != facts.size) {
    return JournalVerdict::kNotOurs;
  }
  const JournalLines lines = splitJournal(text);
  const std::string ours = kJournalFirstLine;
  if (!lines.firstWhole) {
    // Cut short within its first line: nothing else was written yet.
    return ours.compare(0, lines.first.size(), lines.first) == 0 ? JournalVerdict::kCutShort
                                                                 : JournalVerdict::kNotOurs;
  }
  if (lines.first != ours) {
    return isOtherRelease(lines.first) ? JournalVerdict::kOtherRelease : JournalVerdict::kNotOurs;
  }
  Journal read;
  std::set<std::string> names;
  std::set<std::string> folders;
  std::size_t entries = 0;
  for (std::size_t i = 0; i < lines.facts.size(); ++i) {
    if (!addJournalLine(lines.facts[i], i, &read) ||
        !lastLineIsOurs(read, i, scope, &names, &folders, &entries)) {
      return JournalVerdict::kNotOurs;
    }
  }
  if (!lines.whole) return JournalVerdict::kCutShort;
  // Each folder's journal names at least the one file that brought the set there.
  if (read.entries.empty()) return JournalVerdict::kNotOurs;
  *journal = std::move(read);
  return JournalVerdict::kBelieved;
}

Error journalRefusal(JournalVerdict verdict, const std::string& journal) {
  switch (verdict) {
    case JournalVerdict::kNotOurs:
      return Error::failure(journal +
                            " was not written by rxsplit, so nothing was changed: look at the "
                            "files beside it, then remove it and run again");
    case JournalVerdict::kOtherRelease:
      return Error::failure(journal +
                            " was written by another release of rxsplit; it and every file "
                            "beside it are kept: run that release in this folder to put its "
                            "files right");
    case JournalVerdict::kBelieved:
    case JournalVerdict::kCutShort:
      break;
  }
  return {};
}

}  // namespace rxsplit
