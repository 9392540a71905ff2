#include "books/journaltrust.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "output/outputnames.h"

namespace rxsplit {
namespace {

const std::string kMark = ".CentralSales.csv.rxsplit-mmmmmmmm.tmp";
const std::string kCentral = "CentralSales.csv";
const std::string kCentralTemporary = ".CentralSales.csv.rxsplit-tttttttt.tmp";
const std::string kCentralBackup = ".CentralSales.csv.rxsplit-bbbbbbbb.tmp";
const std::string kNorth = "north-purchases.csv";
const std::string kNorthTemporary = ".north-purchases.csv.rxsplit-nnnnnnnn.tmp";
// The folders the run holds besides the journal's own.
const std::string kBooks = "/srv/books/";
const std::string kShop = "/srv/shop/";

const char* verdictName(JournalVerdict verdict) {
  switch (verdict) {
    case JournalVerdict::kBelieved:
      return "believed";
    case JournalVerdict::kCutShort:
      return "cut short";
    case JournalVerdict::kOtherRelease:
      return "other release";
    case JournalVerdict::kNotOurs:
      return "not ours";
  }
  return "?";
}

OwnFileFacts factsOf(const std::string& text) { return {true, true, true, text.size()}; }

JournalScope scopeWith(std::vector<std::string> ledTo = {}) {
  return {{isOutputName, std::move(ledTo)},
          [](const std::string& path) { return path == kBooks || path == kShop; }};
}

JournalVerdict verdictOn(const std::string& text, const JournalScope& scope = scopeWith()) {
  Journal journal;
  return trustJournal(factsOf(text), text, scope, &journal);
}

TEST(JournalTrust, AWholeJournalOfOursIsBelievedAsItReads) {
  const std::vector<Journal> written = {
      {kMark,
       std::nullopt,
       {kBooks, kShop},
       {{kCentral, kCentralTemporary, kCentralBackup},
        {kNorth, kNorthTemporary, ""},
        {"-purchases.csv", ".-purchases.csv.rxsplit-00000000.tmp", ""}}},
      {kMark, kBooks, {}, {{kNorth, kNorthTemporary, ""}}},
  };
  for (const Journal& journal : written) {
    const std::string text = journalText(journal);
    SCOPED_TRACE(text);
    Journal read;
    EXPECT_EQ(JournalVerdict::kBelieved, trustJournal(factsOf(text), text, scopeWith(), &read));
    EXPECT_EQ(journal, read);
  }
}

TEST(JournalTrust, EveryLineOfAJournalIsCheckedBeforeAnyIsBelieved) {
  const std::string first = "rxsplit swap journal 2\n";
  const std::string set = "set\t" + kMark + "\n";
  auto file = [](const std::string& name, const std::string& temporary, const std::string& backup) {
    return "file\t" + name + "\t" + temporary + "\t" + backup + "\n";
  };
  const std::string central = file(kCentral, kCentralTemporary, kCentralBackup);
  const std::string north = file(kNorth, kNorthTemporary, "");
  const std::string whole = first + set + central + north + "end\n";
  const std::string longFile = std::string(240, 'l') + "-purchases.csv";
  const std::string longTemporary =
      "." + std::string(186, 'l') + "-purchases.csv.rxsplit-abcdefgh.tmp";
  const std::string ledger = file("ledger.xlsx", ".ledger.xlsx.rxsplit-tttttttt.tmp", "");
  struct Case {
    const char* what;
    std::string text;
    JournalVerdict verdict;
  };
  const Case cases[] = {
      {"whole", whole, JournalVerdict::kBelieved},
      {"a long name cut in its temporary",
       first + set + file(longFile, longTemporary, "") + "end\n", JournalVerdict::kBelieved},
      {"the set's other folders",
       first + set + "folder\t" + kBooks + "\nfolder\t" + kShop + "\n" + central + "end\n",
       JournalVerdict::kBelieved},
      {"the set's first folder", first + set + "first\t" + kBooks + "\n" + central + "end\n",
       JournalVerdict::kBelieved},
      // Cut short wherever the writing stopped; what is there is ours.
      {"empty", "", JournalVerdict::kCutShort},
      {"in the first line", first.substr(0, 9), JournalVerdict::kCutShort},
      {"after the first line", first, JournalVerdict::kCutShort},
      {"in the set's line", first + set.substr(0, 12), JournalVerdict::kCutShort},
      {"in an entry", first + set + central + north.substr(0, 5), JournalVerdict::kCutShort},
      {"before the end", first + set + central + north, JournalVerdict::kCutShort},
      {"in the end", whole.substr(0, whole.size() - 1), JournalVerdict::kCutShort},
      // Another release's journal, whatever follows its first line.
      {"version 1, the release before",
       "rxsplit swap journal 1\n" + kCentral + "\t" + kCentralTemporary + "\t\t1:2\nend\n",
       JournalVerdict::kOtherRelease},
      {"version 3", "rxsplit swap journal 3\nanything\tat all\n", JournalVerdict::kOtherRelease},
      {"version 10", "rxsplit swap journal 10\nend\n", JournalVerdict::kOtherRelease},
      // Anything else.
      {"a first line of another program's", "swap journal 2\n" + set + central + "end\n",
       JournalVerdict::kNotOurs},
      {"a version that is no number", "rxsplit swap journal 2b\nend\n", JournalVerdict::kNotOurs},
      {"no version", "rxsplit swap journal \nend\n", JournalVerdict::kNotOurs},
      {"a first line cut short that is not ours", "rxsplit swab", JournalVerdict::kNotOurs},
      {"no set", first + central + "end\n", JournalVerdict::kNotOurs},
      {"a mark not of the temporaries' pattern", first + "set\tm\n" + central + "end\n",
       JournalVerdict::kNotOurs},
      {"a mark cut short that is not ours", first + "set\tm\n", JournalVerdict::kNotOurs},
      {"no entry", first + set + "end\n", JournalVerdict::kNotOurs},
      {"the set twice", first + set + set + central + "end\n", JournalVerdict::kNotOurs},
      {"text after the end", whole + "x", JournalVerdict::kNotOurs},
      {"a line after the end", whole + north, JournalVerdict::kNotOurs},
      {"another file", first + set + ledger + "end\n", JournalVerdict::kNotOurs},
      {"another file cut short", first + set + ledger, JournalVerdict::kNotOurs},
      {"a store part no store name gives",
       first + set + file("North-purchases.csv", ".North-purchases.csv.rxsplit-tttttttt.tmp", "") +
           "end\n",
       JournalVerdict::kNotOurs},
      {"out of the folder",
       first + set + file("../" + kCentral, "../" + kCentralTemporary, "") + "end\n",
       JournalVerdict::kNotOurs},
      {"into a folder", first + set + file("books/" + kCentral, kCentralTemporary, "") + "end\n",
       JournalVerdict::kNotOurs},
      {"an absolute path", first + set + file("/" + kCentral, kCentralTemporary, "") + "end\n",
       JournalVerdict::kNotOurs},
      {"a temporary out of the folder",
       first + set + file(kCentral, "../" + kCentralTemporary, "") + "end\n",
       JournalVerdict::kNotOurs},
      {"a backup that is the parent",
       first + set + file(kCentral, kCentralTemporary, "..") + "end\n", JournalVerdict::kNotOurs},
      {"a backup that is the folder",
       first + set + file(kCentral, kCentralTemporary, ".") + "end\n", JournalVerdict::kNotOurs},
      {"another output's temporary", first + set + file(kCentral, kNorthTemporary, "") + "end\n",
       JournalVerdict::kNotOurs},
      {"a backup of the operator's",
       first + set + file(kCentral, kCentralTemporary, ".CentralSales.csv.backup") + "end\n",
       JournalVerdict::kNotOurs},
      {"a temporary that is the file", first + set + file(kCentral, kCentral, "") + "end\n",
       JournalVerdict::kNotOurs},
      {"a backup that is the file",
       first + set + file(kCentral, kCentralTemporary, kCentral) + "end\n",
       JournalVerdict::kNotOurs},
      {"a backup that is the temporary",
       first + set + file(kCentral, kCentralTemporary, kCentralTemporary) + "end\n",
       JournalVerdict::kNotOurs},
      {"a control character in a temporary",
       first + set + file(kCentral, ".CentralSales.csv\x01rxsplit-tttttttt.tmp", "") + "end\n",
       JournalVerdict::kNotOurs},
      {"a line end in a name",
       first + set + file("a\\nb-purchases.csv", ".a\\nb-purchases.csv.rxsplit-tttttttt.tmp", "") +
           "end\n",
       JournalVerdict::kNotOurs},
      {"one file twice", first + set + central + central + "end\n", JournalVerdict::kNotOurs},
      {"one temporary twice", first + set + central + file(kNorth, kCentralTemporary, "") + "end\n",
       JournalVerdict::kNotOurs},
      {"a field short",
       first + set + "file\t" + kCentral + "\t" + kCentralTemporary + "\n" + "end\n",
       JournalVerdict::kNotOurs},
      {"a field more", first + set + central.substr(0, central.size() - 1) + "\tx\nend\n",
       JournalVerdict::kNotOurs},
      {"an escape not of ours", first + set + file(kCentral, kCentralTemporary, "\\x") + "end\n",
       JournalVerdict::kNotOurs},
      {"a line of no kind", first + set + "store\tnorth\n" + central + "end\n",
       JournalVerdict::kNotOurs},
      // The set's folders: only those the run holds, named as it names them.
      {"a folder the run does not hold", first + set + "folder\t/etc/\n" + central + "end\n",
       JournalVerdict::kNotOurs},
      {"a first folder the run does not hold", first + set + "first\t/etc/\n" + central + "end\n",
       JournalVerdict::kNotOurs},
      {"a folder not held, cut short", first + set + "folder\t/etc/\n", JournalVerdict::kNotOurs},
      {"a folder without its separator", first + set + "folder\t/srv/books\n" + central + "end\n",
       JournalVerdict::kNotOurs},
      {"an empty folder", first + set + "folder\t\n" + central + "end\n", JournalVerdict::kNotOurs},
      {"a folder twice",
       first + set + "folder\t" + kBooks + "\nfolder\t" + kBooks + "\n" + central + "end\n",
       JournalVerdict::kNotOurs},
      {"a control character in a folder",
       first + set + "folder\t/srv/books/\x1b/\n" + central + "end\n", JournalVerdict::kNotOurs},
      {"a first folder and others",
       first + set + "first\t" + kBooks + "\nfolder\t" + kShop + "\n" + central + "end\n",
       JournalVerdict::kNotOurs},
      {"a folder after the files", first + set + central + "folder\t" + kBooks + "\nend\n",
       JournalVerdict::kNotOurs},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), JournalVerdict::kNotOurs},
      {"carriage returns", "rxsplit swap journal 2\r\nend\r\n", JournalVerdict::kNotOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(verdictName(c.verdict), verdictName(verdictOn(c.text)));
  }
}

TEST(JournalTrust, ANameAnOutputLedToIsTheFolders) {
  const std::string text = journalText(
      {kMark, std::nullopt, {}, {{"books 2026.csv", ".books 2026.csv.rxsplit-tttttttt.tmp", ""}}});
  EXPECT_EQ(JournalVerdict::kNotOurs, verdictOn(text));
  EXPECT_EQ(JournalVerdict::kBelieved, verdictOn(text, scopeWith({"books 2026.csv"})));
  EXPECT_EQ(JournalVerdict::kNotOurs, verdictOn(text, scopeWith({"books 2027.csv"})));
}

TEST(JournalTrust, NoFolderIsHeldWithoutARunToHoldIt) {
  const std::string text =
      journalText({kMark, kBooks, {}, {{kCentral, kCentralTemporary, kCentralBackup}}});
  EXPECT_EQ(JournalVerdict::kNotOurs, verdictOn(text, JournalScope{{isOutputName, {}}, nullptr}));
}

TEST(JournalTrust, TheFileMustBePlainlyOurs) {
  const std::string text =
      journalText({kMark, std::nullopt, {}, {{kCentral, kCentralTemporary, ""}}});
  struct Case {
    const char* what;
    OwnFileFacts facts;
    JournalVerdict verdict;
  };
  const std::uint64_t size = text.size();
  const Case cases[] = {
      {"ours", {true, true, true, size}, JournalVerdict::kBelieved},
      {"not a regular file", {true, false, true, size}, JournalVerdict::kNotOurs},
      {"another user's", {true, true, false, size}, JournalVerdict::kNotOurs},
      {"too large to be ours", {true, true, true, kLongestJournal + 1}, JournalVerdict::kNotOurs},
      {"not read whole", {true, true, true, size + 1}, JournalVerdict::kNotOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal journal;
    EXPECT_STREQ(verdictName(c.verdict),
                 verdictName(trustJournal(c.facts, text, scopeWith(), &journal)));
  }
}

TEST(JournalTrust, TheRefusalsSayWhatToDo) {
  EXPECT_EQ(
      ".rxsplit.journal was not written by rxsplit, so nothing was changed: look at the files "
      "beside it, then remove it and run again",
      journalRefusal(JournalVerdict::kNotOurs, ".rxsplit.journal").message());
  EXPECT_EQ(
      "../books/.rxsplit.journal was written by another release of rxsplit; it and every file "
      "beside it are kept: run that release in this folder to put its files right",
      journalRefusal(JournalVerdict::kOtherRelease, "../books/.rxsplit.journal").message());
  EXPECT_FALSE(journalRefusal(JournalVerdict::kBelieved, ".rxsplit.journal"));
  EXPECT_FALSE(journalRefusal(JournalVerdict::kCutShort, ".rxsplit.journal"));
}

}  // namespace
}  // namespace rxsplit
