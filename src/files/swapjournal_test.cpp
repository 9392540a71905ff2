/*
 * Checks that journalText and parseJournal undo each other: one test writes lists of entries and
 * expects equal lists back, the other feeds cut, altered or malformed texts and expects no value.
 */
#include "files/swapjournal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit {
namespace {

TEST(SwapJournal, EntriesComeBackAsTheyWentInWhateverTheirNames) {
  // An empty list must come back as an empty list, not as nullopt. In the last case a real tab and
  // a backslash followed by "t" must stay different after escaping.
  const std::vector<std::vector<JournalEntry>> cases = {
      {},
      {{"CentralSales.csv", ".CentralSales.csv.a8Kx2Q", ".CentralSales.csv.b9Lx3R", "2049:12"}},
      {{"new-purchases.csv", ".new-purchases.csv.000000", "", "2049:13"},
       {"tab\there-purchases.csv", ".tab\there.zzzzzz", ".b\\ack", ""},
       {"line\nend-purchases.csv", ".line\nend.zzzzzz", "\\t", "x"}},
  };
  for (const auto& entries : cases) {
    const std::string text = journalText(entries);
    SCOPED_TRACE(text);
    const auto parsed = parseJournal(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(entries, *parsed);
  }
}

TEST(SwapJournal, WhatIsNotAWholeJournalIsRefused) {
  const std::string whole = journalText({{"a.csv", ".a.csv.tttttt", ".a.csv.bbbbbb", "1:2"}});
  // Cutting 1 byte loses only the final line end; cutting 4 loses "end" with it.
  const std::string bad[] = {
      "",
      whole.substr(0, whole.size() - 1),
      whole.substr(0, whole.size() - 4),
      whole.substr(0, whole.find('\n') + 1),
      "rxsplit swap journal 2\nend\n",
      "rxsplit swap journal 1\na.csv\t.a\t\nend\n",
      "rxsplit swap journal 1\na.csv\t.a\t\t\\x\nend\n",
      "rxsplit swap journal 1\n\t.a\t\t\nend\n",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseJournal(text).has_value());
  }
}

}  // namespace
}  // namespace rxsplit
