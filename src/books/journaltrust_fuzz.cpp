// Any bytes as a journal of this user's: trustJournal must not crash, and a
// journal it believes must be exactly what journalText writes for it, each
// file line naming plain entries of the folder only and each folder one the
// run holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "books/journaltrust.h"
#include "books/swapjournal.h"
#include "output/outputnames.h"

namespace {

const std::string kHeld = "/srv/books/";

bool plain(std::string_view name) {
  if (name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rxsplit::Journal journal;
  const rxsplit::OwnFileFacts facts{true, true, true, text.size()};
  const rxsplit::JournalScope scope{{rxsplit::isOutputName, {}},
                                    [](const std::string& path) { return path == kHeld; }};
  const rxsplit::JournalVerdict verdict = rxsplit::trustJournal(facts, text, scope, &journal);
  if (verdict != rxsplit::JournalVerdict::kBelieved) {
    if (!(journal == rxsplit::Journal())) std::abort();
    return 0;
  }
  if (journal.entries.empty() || rxsplit::journalText(journal) != text) std::abort();
  if (journal.first && *journal.first != kHeld) std::abort();
  for (const std::string& other : journal.others) {
    if (other != kHeld) std::abort();
  }
  for (const rxsplit::JournalEntry& entry : journal.entries) {
    if (!rxsplit::isOutputName(entry.file) || !plain(entry.file) || entry.temporary.empty() ||
        !plain(entry.temporary) || !plain(entry.backup) || entry.temporary[0] != '.' ||
        (!entry.backup.empty() && entry.backup[0] != '.')) {
      std::abort();
    }
  }
  return 0;
}
