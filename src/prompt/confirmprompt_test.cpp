/*
 * Drives `confirmPrompt` with scripted key bytes and compares the frames written byte for byte, so
 * cursor hiding, row clearing and line ends are checked along with the answer. `run` serves the
 * scripts that are plain typing; tests that need several keys in one read, a resize, a stop or a
 * narrow width set up the console themselves. Expected frames are assembled from a shared opening,
 * the text from `editing` and a shared ending.
 */
#include "prompt/confirmprompt.h"

#include <gtest/gtest.h>

#include <string>

#include "prompt/frames.h"
#include "testing/scriptedconsole.h"

namespace rxsplit {
namespace {

constexpr std::string_view kQuestion = "Go on?  x.csv";
// Opens a first frame: hide the cursor, clear the row, go to column one. Nothing is climbed over,
// as nothing has been drawn yet.
const std::string kStart = "\x1b[?25l\x1b[2K\r";
// Opens a later frame over a one-row line. The frame before ended with a line end, so its text is
// one row up: climb and clear that row, then clear again and go to column one.
const std::string kRedraw = "\x1b[1A\x1b[2K\x1b[2K\r";
// Ends a final frame: a line end, then the cursor shown again.
const std::string kShow = "\r\n\x1b[?25h";

// The line as it stands while `shown` is the answer with its mark.
std::string editing(const std::string& shown) {
  // The bold run closes before the second question mark, which the prompt adds itself whatever the
  // question holds.
  return "\x1b[34m\x1b[1m?\x1b[0m \x1b[1mGo on?  x.csv\x1b[0m? \x1b[2m[y/N]\x1b[0m " + shown;
}

// What one prompt leaves behind; the frames are in the order they were written.
struct Outcome {
  Error err;
  std::string answer;
  std::vector<std::string> frames;
};

// The console ends with this call, so its frames are kept in the outcome for the test to read
// afterwards.
Outcome run(std::string_view typed) {
  ScriptedConsole console(typed);
  Outcome outcome;
  outcome.err = confirmPrompt(kQuestion, &console, &outcome.answer);
  outcome.frames = console.frames();
  return outcome;
}

// Two keys give three frames: the empty start, the Y, and the final line, which replaces the
// edited one and carries no [y/N] hint.
TEST(ConfirmPromptTest, EveryFrameOfAYes) {
  const Outcome outcome = run("Y\r");
  EXPECT_FALSE(outcome.err);
  EXPECT_EQ("Y", outcome.answer);
  EXPECT_EQ((std::vector<std::string>{
                kStart + editing("\u2588") + "\r\n",
                kRedraw + editing("Y\u2588") + "\r\n",
                kRedraw + "\x1b[2mGo on?  x.csv:\x1b[0m Y\u2588" + kShow,
            }),
            outcome.frames);
}

TEST(ConfirmPromptTest, OnlyASingleYIsAYes) {
  struct Case {
    std::string typed;
    bool yes;
  };
  // Edits count before the verdict: n, Backspace, y leaves y alone and passes, while y, Backspace
  // leaves nothing and is declined. Delete and Right add no character, so a y beside them still
  // stands alone. The stray byte \xE9 before a y is not ignored and spoils the answer.
  const Case cases[] = {
      {"y\r", true},
      {"Y\n", true},
      {"\r", false},
      {"n\r", false},
      {"yes\r", false},
      {"yy\r", false},
      {" y\r", false},
      {"y\x7f\r", false},
      {"n\x7fy\r", true},
      {"\x1b[3~y\r", true},
      {"y\x1b[C\x1b[C\r", true},
      {"\xE9y\r", false},
      {"\x1b[Dy\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    const Outcome outcome = run(c.typed);
    if (c.yes) {
      EXPECT_FALSE(outcome.err);
      EXPECT_EQ(1u, outcome.answer.size());
    } else {
      ASSERT_TRUE(outcome.err);
      // A declined prompt is still an error, so its empty message is what sets it apart from ^C
      // and ^D.
      EXPECT_EQ("", outcome.err.message());
      EXPECT_EQ("", outcome.answer);
      EXPECT_EQ(kRedraw + "\x1b[31m\x1b[1mx\x1b[0m \x1b[1mGo on?  x.csv:\x1b[0m " + kShow,
                outcome.frames.back());
    }
  }
}

TEST(ConfirmPromptTest, InterruptAndEndOfInputLeaveAnEmptyLine) {
  struct Case {
    std::string typed;
    std::string message;
  };
  // A y already typed changes nothing here: without Enter it is never handed to the caller.
  const Case cases[] = {
      {"\x03", "^C"},  {"y\x03", "^C"}, {"\x04", "^D"},
      {"y\x04", "^D"}, {"y", "^D"},  // the input ends without Enter
      {"", "^D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    const Outcome outcome = run(c.typed);
    ASSERT_TRUE(outcome.err);
    EXPECT_EQ(c.message, outcome.err.message());
    EXPECT_EQ("", outcome.answer);
    // The final text is empty, so the last frame only wipes the edited line and shows the cursor.
    EXPECT_EQ(kRedraw + kShow, outcome.frames.back());
  }
}

TEST(ConfirmPromptTest, EditingMovesTheAnswerCursor) {
  // a, b, Left, x: the answer is "axb" with the mark in place of the b.
  Outcome outcome = run("ab\x1b[Dx");
  ASSERT_EQ(6u, outcome.frames.size());  // start, 4 keys, end of input
  EXPECT_EQ(kRedraw + editing("a\u2588") + "\r\n", outcome.frames[1]);
  EXPECT_EQ(kRedraw + editing("ab\u2588") + "\r\n", outcome.frames[2]);
  // Left puts the mark over the b, so this frame looks just like the one drawn when only a was
  // typed.
  EXPECT_EQ(kRedraw + editing("a\u2588") + "\r\n", outcome.frames[3]);
  EXPECT_EQ(kRedraw + editing("ax\u2588") + "\r\n", outcome.frames[4]);

  struct Case {
    std::string typed;
    std::string shown;
  };
  // In the second case two Lefts take the cursor from 2 to 0; x goes in at 0 and the cursor moves
  // to 1, where the mark covers the a and leaves x, mark, b. The \x1bOD form counts as Left just
  // like \x1b[D, and \x08 as Backspace just like \x7f.
  const Case cases[] = {
      {"ab\x1b[Dx\x1b[C", "axb\u2588"},
      {"ab\x1bOD\x1bODx", "x\u2588b"},
      {"a\x1b[D\x1b[D\x1b[Dz", "z\u2588"},  // Left stops at the start
      {"a\x1b[C\x1b[Cz", "az\u2588"},       // Right stops at the end
      {"\x7f\x7f"
       "a",
       "a\u2588"},                 // Backspace at the start: nothing
      {"ab\x1b[D\x7f", "\u2588"},  // deletes the a; the mark covers the b
      {"ab\x1b[D\x7f\x1b[C", "b\u2588"},
      {"a\xE6\x97\xA5\x7f", "a\u2588"},  // one Backspace removes the whole ideograph
      {"\xC3\xA9\xE6\x97\xA5\x1b[D", "\xC3\xA9\u2588"},
      {"\xC3\xA9\xE6\x97\xA5\x1b[D\x1b[D\x08", "\u2588\xE6\x97\xA5"},
      {"a\x1b[3~\x1b[15~\x1bOP\x1b[<0;3;4Mb", "ab\u2588"},  // unknown keys insert nothing
      {"a\x1b[Ab\x1b[Bc", "abc\u2588"},                     // Up and Down do nothing here
      {"a\tb", "ab\u2588"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    outcome = run(c.typed);
    ASSERT_GE(outcome.frames.size(), 2u);
    // The script runs out without Enter, so the last frame is the empty one for the end of input
    // and the one before it shows the state after the last key.
    EXPECT_EQ(kRedraw + editing(c.shown) + "\r\n", outcome.frames[outcome.frames.size() - 2]);
  }
}

// Left puts the cursor on the y, so the mark hides it in the final line. The answer is accepted
// all the same, because the verdict reads the typed characters and not the drawn ones.
TEST(ConfirmPromptTest, TheAcceptedLineShowsTheMarkWhereTheCursorStood) {
  const Outcome outcome = run("y\x1b[D\r");
  EXPECT_FALSE(outcome.err);
  EXPECT_EQ(kRedraw + "\x1b[2mGo on?  x.csv:\x1b[0m \u2588" + kShow, outcome.frames.back());
}

TEST(ConfirmPromptTest, RedrawsEvenWhenAKeyChangesNothing) {
  const Outcome outcome = run("\x1b[D\x1b[3~\x04");
  // The start, one frame for each of the two keys without effect, and the final line.
  EXPECT_EQ(4u, outcome.frames.size());
  EXPECT_EQ(kRedraw + editing("\u2588") + "\r\n", outcome.frames[1]);
  EXPECT_EQ(kRedraw + editing("\u2588") + "\r\n", outcome.frames[2]);
}

TEST(ConfirmPromptTest, AppliesEveryKeyOfOneReadBeforeDrawing) {
  ScriptedConsole console;
  // All four keys arrive in one read, so one frame shows their joint result and the states in
  // between are never drawn.
  console.paste("ab\x1b[Dx");
  console.type("\r");
  std::string answer;
  EXPECT_EQ("", confirmPrompt(kQuestion, &console, &answer).message());
  EXPECT_EQ((std::vector<std::string>{
                kStart + editing("\u2588") + "\r\n",
                kRedraw + editing("ax\u2588") + "\r\n",
                kRedraw + "\x1b[31m\x1b[1mx\x1b[0m \x1b[1mGo on?  x.csv:\x1b[0m " + kShow,
            }),
            console.frames());

  // Keys after the one that ends the prompt are not looked at.
  ScriptedConsole ended;
  ended.paste("Y\rn");
  EXPECT_FALSE(confirmPrompt(kQuestion, &ended, &answer));
  EXPECT_EQ("Y", answer);
  // Y and Enter share a read, so the final line follows the start directly and Y is never drawn as
  // an edit.
  EXPECT_EQ(2u, ended.frames().size());
}

TEST(ConfirmPromptTest, RedrawsOnAResizeAndAfreshAfterAStop) {
  ScriptedConsole console;
  console.type("a");
  console.resize(10);  // the line takes 3 rows from now on
  console.askToStop();
  console.type("b\x03");
  std::string answer;
  EXPECT_EQ("^C", confirmPrompt(kQuestion, &console, &answer).message());
  // The line is 25 columns with a typed and 26 with ab, both 3 rows at width 10, so each repaint
  // climbs and clears three.
  const std::string climbThree = "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K";
  // The stop wipes the block and shows the cursor before the program halts. The drawing after it
  // opens like a first frame, hiding the cursor again and climbing over nothing, while the typed a
  // is kept.
  EXPECT_EQ((std::vector<std::string>{
                kStart + editing("\u2588") + "\r\n",
                kRedraw + editing("a\u2588") + "\r\n",
                climbThree + "\x1b[2K\r" + editing("a\u2588") + "\r\n",
                climbThree + "\x1b[?25h",
                std::string(ScriptedConsole::kStopped),
                kStart + editing("a\u2588") + "\r\n",
                climbThree + "\x1b[2K\r" + editing("ab\u2588") + "\r\n",
                climbThree + "\x1b[2K\r" + kShow,
            }),
            console.frames());
}

TEST(ConfirmPromptTest, ALongQuestionIsClimbedOverRowByRow) {
  // The line is 2 + 13 + 2 + 5 + 1 + 1 = 24 columns: 3 rows at width 10.
  ScriptedConsole console("\x03", 10);
  std::string answer;
  EXPECT_EQ("^C", confirmPrompt(kQuestion, &console, &answer).message());
  ASSERT_EQ(2u, console.frames().size());
  EXPECT_EQ("\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[2K\r" + kShow, console.frames()[1]);
}

}  // namespace
}  // namespace rxsplit
