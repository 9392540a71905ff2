#include "csv/csvcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rxsplit {
namespace {

// What the core answers to `pieces` fed one by one (then the end of the
// input), each answer written as a word: "need", "end", a record as its
// cells joined by "|" after its line ("2:a|b"), or a fault as
// "fault 3:4 WHAT".
std::vector<std::string> answers(const std::vector<std::string>& pieces) {
  CsvCore core;
  std::vector<std::string> said;
  std::vector<std::string_view> cells;
  std::size_t fed = 0;
  for (int calls = 0; calls < 100; ++calls) {
    const CsvFound found = core.next();
    switch (found) {
      case CsvFound::NeedInput:
        said.emplace_back("need");
        if (fed < pieces.size()) {
          core.feed(pieces[fed++]);
        } else {
          core.endInput();
        }
        break;
      case CsvFound::Record: {
        core.cells(&cells);
        std::string record = std::to_string(core.recordLine()) + ":";
        for (std::size_t i = 0; i < cells.size(); ++i) {
          record.append(i == 0 ? "" : "|").append(cells[i]);
        }
        said.push_back(record);
        break;
      }
      case CsvFound::End:
        said.emplace_back("end");
        return said;
      case CsvFound::Fault:
        said.push_back("fault " + std::to_string(core.fault().line) + ":" +
                       std::to_string(core.fault().column) + " " + core.fault().what);
        return said;
    }
  }
  ADD_FAILURE() << "no end";
  return said;
}

TEST(CsvCore, AnswersForThePiecesItIsFed) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {{}, {"need", "end"}},
      {{"a,b\nc,d\n"}, {"need", "1:a|b", "2:c|d", "need", "end"}},
      // A record that runs past its piece is kept until the next one ends it.
      {{"a,b", "b\nc", ",d"}, {"need", "need", "1:a|bb", "need", "need", "2:c|d", "end"}},
      // A piece that is fed empty is asked for again.
      {{"", "a\n"}, {"need", "need", "1:a", "need", "end"}},
      {{"\"a", "\"\"b\"\n"}, {"need", "need", "1:a\"b", "need", "end"}},
      // The end of the input ends the last record.
      {{"a,b"}, {"need", "need", "1:a|b", "end"}},
      // A fault gives the line and column of the byte, or of the record.
      {{"a,b\nc,\"d\"x\n"}, {"need", "1:a|b", "fault 2:6 text after closing \" in quoted field"}},
      {{"a,b\n", "c\n"}, {"need", "1:a|b", "need", "fault 2:0 record has 1 cell, expected 2"}},
      {{"a\n\"b", "c"},
       {"need", "1:a", "need", "need", "fault 2:1 quoted field not closed at end of file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pieces));
    EXPECT_EQ(c.said, answers(c.pieces));
  }
}

TEST(CsvCore, GivesItsFaultAgain) {
  CsvCore core;
  ASSERT_EQ(CsvFound::NeedInput, core.next());
  core.feed(std::string_view("a\"\n"));
  EXPECT_EQ(CsvFound::Fault, core.next());
  EXPECT_EQ(CsvFound::Fault, core.next());
  EXPECT_EQ("bare \" in unquoted field", core.fault().what);
  EXPECT_EQ(2, core.fault().column);
}

// A core restarted at a record start reads on as if it were the one before
// it: its lines, the line of an open quote and of a fault follow before's,
// and before's cells to a record hold.
TEST(CsvCore, ARestartedCoreFollowsOnFromTheOneBefore) {
  CsvCore before;
  ASSERT_EQ(CsvFound::NeedInput, before.next());
  before.feed(std::string_view("a,b\nc,d\n"));
  while (before.next() == CsvFound::Record) {
  }
  EXPECT_TRUE(before.atRecordStart());
  EXPECT_EQ(2, before.lineFeeds());
  EXPECT_EQ(2u, before.expectedCells());

  CsvCore after;
  after.restartAtRecord(0);
  after.feed(std::string_view("e,f\n\"x"));
  ASSERT_EQ(CsvFound::Record, after.next());
  EXPECT_EQ(1, after.recordLine());
  ASSERT_EQ(CsvFound::NeedInput, after.next());
  EXPECT_FALSE(after.atRecordStart());  // inside quotes
  after.followOn(before);
  EXPECT_EQ(3, after.lineFeeds());
  after.endInput();
  ASSERT_EQ(CsvFound::Fault, after.next());
  EXPECT_EQ(4, after.fault().line);
  EXPECT_EQ(1, after.fault().column);
  EXPECT_EQ("quoted field not closed at end of file", after.fault().what);

  // A fault found before the core follows on moves with it.
  CsvCore counted;
  counted.restartAtRecord(0);
  counted.feed(std::string_view("\n\ng\n"));
  ASSERT_EQ(CsvFound::Record, counted.next());
  EXPECT_EQ(1u, counted.expectedCells());  // its own first record fixes them
  counted.restartAtRecord(2);
  counted.feed(std::string_view("\n\ng\n"));
  ASSERT_EQ(CsvFound::Fault, counted.next());
  counted.followOn(before);
  EXPECT_EQ("line 5: record has 1 cell, expected 2",
            "line " + std::to_string(counted.fault().line) + ": " + counted.fault().what);
}

}  // namespace
}  // namespace rxsplit
