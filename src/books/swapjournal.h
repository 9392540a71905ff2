#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace rxsplit {

// The journal of a swap: written durably into each folder the swap changes
// before its first link or rename, removed once every name leads to its new
// file. A run that finds one gives every file it names its old content back
// (swap.h), deciding by which of the names exist. A set that spans folders
// has one journal per folder; the first folder's is the set's own (its
// removal is the moment the set stands), the others name it.

/// The journal's name in each folder; a leading dot keeps it out of the
/// candidate reports.
inline constexpr const char* kSwapJournalName = ".rxsplit.journal";

/// One output of the folder, as the swap will change it. Names are the
/// entries in the journal's folder, without a folder part.
struct JournalEntry {
  std::string file;       // the output's entry
  std::string temporary;  // the new content until it takes the output's name
  std::string backup;     // the old file's second name while the set changes; "" for a new file
  bool operator==(const JournalEntry&) const = default;
};

/// What one journal holds.
struct Journal {
  std::string set;  // the set's mark, the same in each of its journals
  // For a journal of another folder than the set's first: that folder, as
  // a path that leads there from anywhere (ending in a separator).
  std::optional<std::string> first;
  std::vector<std::string> others;  // for the first folder's: the others, as `first` is
  std::vector<JournalEntry> entries;
  bool operator==(const Journal&) const = default;
};

/// The journal's text: the line "rxsplit swap journal 2"; "set" and the
/// mark; "first" and its folder, or one "folder" line per other folder;
/// one "file" line per entry with its three names; the line "end". Fields
/// are separated by tabs; in them "\" is written "\\", a tab "\t" and a
/// line end "\n". A text without that last line was cut short: nothing was
/// changed under it.
std::string journalText(const Journal& journal);

/// A journal's text cut into its lines and fields, before any of it is
/// believed (journaltrust.h decides that).
struct JournalLines {
  std::string first;        // the first line, without its line end
  bool firstWhole = false;  // the first line has its line end
  bool whole = false;       // the last line is "end", with its line end, and nothing follows
  // The fields of each line between the first and "end" (of every whole line
  // after the first when the text is not whole), escapes read; a line with
  // an escape that is not one of ours has no fields at all.
  std::vector<std::vector<std::string>> facts;
};

/// The first line of a journal this release writes, and the text before
/// the version of every release's.
inline constexpr const char* kJournalFirstLine = "rxsplit swap journal 2";
inline constexpr const char* kJournalVersionPrefix = "rxsplit swap journal ";

/// Cuts `text` into its lines and fields.
JournalLines splitJournal(const std::string& text);

/// Adds the line of `fields`, the `index`-th after the first line, to
/// `*journal`; false when no journal has that line there ("set" comes
/// first, then "first" or the "folder" lines, then the "file" lines).
bool addJournalLine(const std::vector<std::string>& fields, std::size_t index, Journal* journal);

/// The journal of a text; nullopt when the text is not whole (cut short or
/// not a journal at all).
std::optional<Journal> parseJournal(const std::string& text);

}  // namespace rxsplit
