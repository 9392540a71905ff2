#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "screen.h"
#include "terminal_run.h"

namespace rxsplit::e2e {

/// The signals that end a run as a stop from outside does.
inline constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

/// A signal's short name ("TERM" for SIGTERM), as a parameterised test is named by it.
std::string signalTestName(const testing::TestParamInfo<int>& info);

/// The confirmation question for the single candidate `name`.
std::string question(const std::string& name);
/// The confirmation line as the operator sees it, `answer` including the block mark.
std::string confirmLine(const std::string& name, const std::string& answer = "\u2588");

inline const std::string kHelpLine = "Use the arrow keys to navigate: j k l h";
inline const std::string kLabelLine = "? Please choose your file:";
inline const std::string kCentralWritten = "CentralSales.csv has been written";
inline const std::string kPurchasesWritten =
    "purchase files for satellite stores have been written";

/// The selection list's block (help line, label line, rows) with the window
/// starting at item `start` and the cursor on item `cursor`.
std::vector<std::string> listBlock(const std::vector<std::string>& items, int start, int cursor);

/// The error for a chosen file without a header row.
std::string noHeaderMessage(const std::string& name);

/// The message of a fatal line "yyyy/mm/dd hh:mm:ss MESSAGE\n" whose stamp is
/// the local time within a minute of now; nullopt when `err` is no such line.
std::optional<std::string> fatalMessage(const std::string& err);

/// The last cursor visibility sequence in `output`: 'h' (shown), 'l' (hidden) or 0 when none.
char lastCursorVisibility(const std::string& output);

/// The terminal mode `after` is the mode `before` (flags and control characters).
::testing::AssertionResult sameMode(const termios& before, const std::optional<termios>& after);

/// Every cell of the first occurrence of `text` on screen row `row` has `style`.
::testing::AssertionResult hasStyle(const Screen& screen, int row, const std::string& text,
                                    const Style& style);

/// After a prompt ran: the terminal is in the mode it had before the run and
/// the last cursor visibility sequence written shows the cursor; nothing was
/// written that the screen model does not know (the prompts use a few sequences).
::testing::AssertionResult terminalLeftClean(const TerminalRun& run);

/// The first screen row holding `text`, -1 when none does.
int rowHolding(const Screen& screen, const std::string& text);

/// In a selection list showing `items` (in list order) with the cursor on the
/// first, moves to `name` with "j" and presses Enter.
::testing::AssertionResult choose(TerminalRun& run, const std::vector<std::string>& items,
                                  const std::string& name);

/// A dispensing report as exported, with its title records, a header, merged
/// rows, three stores and colliding invoice numbers; and the files a run writes from it.
extern const std::string kMarchReport;
extern const std::string kMarchCentralSales;
extern const std::map<std::string, std::string> kMarchPurchases;

/// A folder's regular files by name, with their contents.
using Files = std::map<std::string, std::string>;
/// `files` and `more`; a name in both keeps its content in `files`.
Files merged(Files files, const Files& more);
/// The files a whole run writes from kMarchReport: CentralSales.csv and the purchase files.
Files marchOutputs();
/// A folder after a whole run of kMarchReport: the report, its outputs and `others` beside them.
Files marchFolderAfterARun(const Files& others = {});

}  // namespace rxsplit::e2e
