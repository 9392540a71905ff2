/*
 * Checks the listing against real files and the prompts against scripted keys. The listing tests
 * create files in a scratch working directory and compare what RetrieveFiles returns. The
 * selection tests feed typed bytes through a ScriptedConsole and look at the error, the chosen
 * name and, in places, the exact frames drawn. Outputs often start as "stale", so that an empty
 * result proves the call cleared them.
 */
#include "choose/fileselection.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "prompt/frames.h"
#include "prompt/listmodel.h"
#include "testing/scratchdir.h"
#include "testing/scriptedconsole.h"

namespace rxsplit {
namespace {

// Runs each test in a fresh empty directory as the working directory.
class RetrieveFilesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.enter()); }
  // Gives back the rights that the unreadable directory test takes away, so the directory can be
  // listed and emptied again. It runs even when an assertion ends the test early.
  void TearDown() override {
    std::filesystem::permissions(scratch_.path(), std::filesystem::perms::owner_all);
  }

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next listing.
  static void touch(const std::string& name) { std::ofstream(name) << "x\n"; }

  // The names of `wanted` in the order the directory listing delivers them.
  static std::vector<std::string> inListingOrder(const std::set<std::string>& wanted) {
    // Directory order is unspecified, so the expected order is taken from a listing of the same
    // directory instead of being written down.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::string name = entry.path().filename().string();
      if (wanted.count(name) != 0) names.push_back(std::move(name));
    }
    return names;
  }

  ScratchDir scratch_;
};

TEST_F(RetrieveFilesTest, KeepsNamesEndingInDotCsvInListingOrder) {
  for (const char* name :
       {"Report.csv", "notes.txt", "DATA.CSV", ".backup.csv", "week.2.csv", "list.csv.bak"}) {
    touch(name);
  }
  ASSERT_TRUE(std::filesystem::create_directory("old.csv"));
  std::vector<std::string> items = {"stale"};
  EXPECT_FALSE(RetrieveFiles(&items));
  EXPECT_EQ(inListingOrder({"Report.csv", "week.2.csv", "old.csv"}), items);
  // inListingOrder skips names that do not exist, so a file that was never created would be
  // missing from both sides above. The count rules that out.
  EXPECT_EQ(3u, items.size());
}

TEST_F(RetrieveFilesTest, NameRules) {
  struct Case {
    const char* name;
    bool candidate;
  };
  const Case cases[] = {
      {"a.csv", true},          {"a.csv.csv", true},     {"a..csv", true}, {"-.csv", true},
      {"with space.csv", true}, {"new\nline.csv", true}, {".csv", false},  {".a.csv", false},
      {"csv", false},           {"acsv", false},         {"a.Csv", false}, {"a.csv ", false},
      {"a.csv~", false},        {"a.csvx", false},       {"a.cs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
#ifdef _WIN32
    // Windows names hold no line feed and lose a trailing blank.
    if (std::string_view(c.name).find('\n') != std::string_view::npos ||
        std::string_view(c.name).ends_with(' ')) {
      continue;
    }
#endif
    // Each name is alone in the directory, so the result is either that one name or the error. The
    // removal at the end of the loop keeps this true for the next case.
    touch(c.name);
    std::vector<std::string> items;
    const Error err = RetrieveFiles(&items);
    if (c.candidate) {
      EXPECT_FALSE(err);
      EXPECT_EQ(std::vector<std::string>{c.name}, items);
    } else {
      EXPECT_EQ("No XLS or CSV files found", err.message());
      EXPECT_TRUE(items.empty());
    }
    ASSERT_TRUE(std::filesystem::remove(c.name));
  }
}

TEST_F(RetrieveFilesTest, NoCandidateIsAnError) {
  std::vector<std::string> items = {"stale"};
  EXPECT_EQ("No XLS or CSV files found", RetrieveFiles(&items).message());
  EXPECT_TRUE(items.empty());

  // These fail by different rules: the first by the case of its extension, the second by its
  // leading dot.
  touch("DATA.CSV");
  touch(".csv");
  EXPECT_EQ("No XLS or CSV files found", RetrieveFiles(&items).message());
  EXPECT_TRUE(items.empty());
}

#ifndef _WIN32
// Windows directories carry access lists, not permission bits.
TEST_F(RetrieveFilesTest, AnUnreadableDirectoryFailsToOpen) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  // The process is already inside the directory; with mode 0 it can no longer open "." to list it.
  ASSERT_EQ(0, chmod(scratch_.path().c_str(), 0));
  std::vector<std::string> items = {"stale"};
  EXPECT_EQ("open .: Permission denied", RetrieveFiles(&items).message());
  EXPECT_TRUE(items.empty());
}
#endif

const std::string kQuestion = "One file found, Would you like to process this file?  March.csv";

struct Selection {
  Error err;
  std::string selected = "stale";
  std::vector<std::string> frames;
};

// Runs one selection from start to end on scripted input. The frames are copied out because the
// console is destroyed on return.
Selection select(const std::vector<std::string>& files, std::string_view typed) {
  ScriptedConsole console(typed);
  Selection selection;
  selection.err = SelectFile(files, &console, &selection.selected);
  selection.frames = console.frames();
  return selection;
}

TEST(SelectFileTest, AnEmptyListSelectsNothing) {
  std::string selected = "stale";
  // This overload uses the real terminal, yet needs none here: the empty list is refused before a
  // prompt runs.
  EXPECT_EQ("No file selected", SelectFile({}, &selected).message());
  EXPECT_EQ("", selected);

  const Selection selection = select({}, "y\r");
  EXPECT_EQ("No file selected", selection.err.message());
  EXPECT_EQ("", selection.selected);
  EXPECT_TRUE(selection.frames.empty());  // no prompt shown
}

TEST(SelectFileTest, OneCandidateIsConfirmed) {
  const Selection selection = select({"March.csv"}, "y\r");
  EXPECT_FALSE(selection.err);
  EXPECT_EQ("March.csv", selection.selected);
  // One frame for the opened prompt and one for each of the two keys. The first hides the cursor
  // (?25l), the last moves up a line, redraws it as accepted and shows the cursor again (?25h).
  ASSERT_EQ(3u, selection.frames.size());
  EXPECT_EQ("\x1b[?25l\x1b[2K\r" + confirmationLine(kQuestion, {}, 0) + "\r\n",
            selection.frames[0]);
  EXPECT_EQ("\x1b[1A\x1b[2K\x1b[2K\r" + confirmationAccepted(kQuestion, {"y"}, 1) + "\r\n\x1b[?25h",
            selection.frames[2]);
}

TEST(SelectFileTest, OneCandidateNotConfirmed) {
  struct Case {
    std::string typed;
    std::string message;
  };
  // Only a lone y confirms, so "yes" and " y" decline just as a bare Enter does. A y already typed
  // does not count when Ctrl-D follows, and input that runs out reads as Ctrl-D.
  const Case cases[] = {
      {"\r", ""},     {"n\r", ""},     {"yes\r", ""}, {" y\r", ""},
      {"\x03", "^C"}, {"y\x04", "^D"}, {"", "^D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    const Selection selection = select({"March.csv"}, c.typed);
    ASSERT_TRUE(selection.err);
    EXPECT_EQ(c.message, selection.err.message());
    EXPECT_EQ("", selection.selected);
  }
}

TEST(SelectFileTest, SeveralCandidatesAreOfferedInTheList) {
  const std::vector<std::string> files = {"a.csv", "b.csv", "c.csv", "d.csv",
                                          "e.csv", "f.csv", "g.csv"};
  // j moves the cursor down one row, from "a.csv" to "b.csv", and Enter takes it.
  Selection selection = select(files, "j\r");
  EXPECT_FALSE(selection.err);
  EXPECT_EQ("b.csv", selection.selected);
  ASSERT_EQ(3u, selection.frames.size());
  std::string first = "\x1b[?25l";
  // The opening frame is rebuilt from the list model: seven names, five rows, nothing moved yet.
  for (const std::string& line :
       selectionBlock("Please choose your file", files, ListModel{7, 5, 0, 0})) {
    first += "\x1b[2K\r" + line + "\r\n";
  }
  EXPECT_EQ(first, selection.frames[0]);

  selection = select({"a.csv", "b.csv"}, "\r");
  EXPECT_FALSE(selection.err);
  EXPECT_EQ("a.csv", selection.selected);

  // Six moves reach the seventh name; the extra one leaves the cursor there and does not wrap to
  // the top.
  selection = select(files, "jjjjjjj\r");  // the window scrolls to the last name
  EXPECT_EQ("g.csv", selection.selected);
}

TEST(SelectFileTest, TheListCanBeLeft) {
  for (const char* typed : {"\x03", "j\x04", ""}) {
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    const Selection selection = select({"a.csv", "b.csv"}, typed);
    ASSERT_TRUE(selection.err);
    // For the empty string typed[0] is the terminating zero, so running out of input expects "^D"
    // too.
    EXPECT_EQ(typed[0] == '\x03' ? "^C" : "^D", selection.err.message());
    EXPECT_EQ("", selection.selected);
  }
}

TEST(ConfirmFileTest, ConfirmsOnlyOnYes) {
  ScriptedConsole yes("Y\r");
  EXPECT_FALSE(confirmFile("x.csv", &yes));

  ScriptedConsole no("n\r");
  const Error err = confirmFile("x.csv", &no);
  // Declining is an error with an empty text, so the error itself must be tested, not just its
  // message.
  ASSERT_TRUE(err);
  EXPECT_EQ("", err.message());
}

TEST(SelectFileFromListTest, ReturnsTheChosenNameUnchanged) {
  // The typed bytes are the down arrow and Enter. The second name holds an escape byte, which must
  // come back as it was given, however the list displays it.
  ScriptedConsole console("\x1b[B\r");
  std::string selected;
  EXPECT_FALSE(selectFileFromList({"a.csv", "b\x1b.csv"}, &console, &selected));
  EXPECT_EQ("b\x1b.csv", selected);
}

}  // namespace
}  // namespace rxsplit
