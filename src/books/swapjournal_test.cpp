#include "books/swapjournal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rxsplit {
namespace {

TEST(SwapJournal, JournalsComeBackAsTheyWentInWhateverTheirNames) {
  const std::vector<Journal> cases = {
      {"a8Kx2Q", std::nullopt, {}, {}},
      {"a8Kx2Q",
       std::nullopt,
       {},
       {{"CentralSales.csv", ".CentralSales.csv.a8Kx2Q", ".CentralSales.csv.b9Lx3R"}}},
      {"000000",
       std::nullopt,
       {"/srv/books/", "/srv/tab\there/"},
       {{"new-purchases.csv", ".new-purchases.csv.000000", ""},
        {"tab\there-purchases.csv", ".tab\there.zzzzzz", ".b\\ack"},
        {"line\nend-purchases.csv", ".line\nend.zzzzzz", "\\t"}}},
      {"zzzzzz", "/home/ann/", {}, {{"x-purchases.csv", ".x-purchases.csv.zzzzzz", ""}}},
  };
  for (const Journal& journal : cases) {
    const std::string text = journalText(journal);
    SCOPED_TRACE(text);
    const auto parsed = parseJournal(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(journal, *parsed);
  }
}

TEST(SwapJournal, TheTextIsOneLinePerFact) {
  EXPECT_EQ(
      "rxsplit swap journal 2\nset\tm1\nfolder\t/srv/b/\nfile\tCentralSales.csv\t.C.t\t.C.b\n"
      "file\tn-purchases.csv\t.n.t\t\nend\n",
      journalText({"m1",
                   std::nullopt,
                   {"/srv/b/"},
                   {{"CentralSales.csv", ".C.t", ".C.b"}, {"n-purchases.csv", ".n.t", ""}}}));
}

TEST(SwapJournal, WhatIsNotAWholeJournalIsRefused) {
  const std::string whole =
      journalText({"m", std::nullopt, {}, {{"a.csv", ".a.csv.tttttt", ".a.csv.bbbbbb"}}});
  const std::string bad[] = {
      "",
      whole.substr(0, whole.size() - 1),
      whole.substr(0, whole.size() - 4),
      whole.substr(0, whole.find('\n') + 1),
      "rxsplit swap journal 1\nset\tm\nend\n",
      "rxsplit swap journal 2\nend\n",
      "rxsplit swap journal 2\nset\t\nend\n",
      "rxsplit swap journal 2\nfile\ta.csv\t.a\t\nend\n",
      "rxsplit swap journal 2\nset\tm\nfile\ta.csv\t.a\nend\n",
      "rxsplit swap journal 2\nset\tm\nfile\ta.csv\t.a\t\t\nend\n",
      "rxsplit swap journal 2\nset\tm\nfile\ta.csv\t.a\t\\x\nend\n",
      "rxsplit swap journal 2\nset\tm\nfile\t\t.a\t\nend\n",
      "rxsplit swap journal 2\nset\tm\nfirst\t/a/\nfolder\t/b/\nend\n",
      "rxsplit swap journal 2\nset\tm\nfirst\t/a/\nfirst\t/b/\nend\n",
      "rxsplit swap journal 2\nset\tm\nsomething\tx\nend\n",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseJournal(text).has_value());
  }
}

}  // namespace
}  // namespace rxsplit
