#include "e2e_support.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace rxsplit::e2e {

// Two blanks stand before the name. The text carries no closing mark, because the prompt continues
// it with "? [y/N]" while it waits and with ": y" once it is answered.
std::string question(const std::string& name) {
  return "One file found, Would you like to process this file?  " + name;
}

std::string confirmLine(const std::string& name, const std::string& answer) {
  return "? " + question(name) + "? [y/N] " + answer;
}

std::vector<std::string> listBlock(const std::vector<std::string>& items, int start, int cursor) {
  std::vector<std::string> lines{kHelpLine, kLabelLine};
  // The window holds at most five rows and ends early when the items run out: seven items from
  // start 2 give end 7, two items from start 0 give end 2.
  int end = std::min(start + 5, static_cast<int>(items.size()));
  for (int i = start; i < end; ++i) {
    std::string mark = " ";
    // An up arrow on the top row says that items precede the window; a list shown from its first
    // item has none.
    if (i == start && start > 0) mark = "\u2191";
    // The down arrow needs items after the window. The test for more than one row keeps it from
    // replacing the up arrow when top and bottom are the same row.
    if (i == end - 1 && end - start > 1 && end < static_cast<int>(items.size())) mark = "\u2193";
    // Each row is the scroll mark, a blank, the two-column cursor mark and the item, so "b" at the
    // top of a scrolled window without the cursor reads as the up arrow, three blanks and "b".
    std::string row = mark + " " + (i == cursor ? "> " : "  ") + items[i];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    lines.push_back(row);
  }
  return lines;
}

std::string noHeaderMessage(const std::string& name) {
  return name + ": no header row naming the columns Customer, Period, Pill ID and Dispensed";
}

std::optional<std::string> fatalMessage(const std::string& err) {
  // The pattern must cover the whole of err: one line, its line feed included, and nothing before
  // or after it. The message may be empty, but the blank after the time is required. Compiled
  // once, on the first call.
  static const std::regex line(R"(^(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) ([^\n]*)\n$)");
  std::smatch m;
  // Past this point each of the first six groups is two or four digits, so the stoi calls below
  // can neither fail nor overflow.
  if (!std::regex_match(err, m, line)) return std::nullopt;
  std::tm stamp{};
  // std::tm counts years from 1900 and months from 0, so 2020/03 becomes 120 and 2.
  stamp.tm_year = std::stoi(m[1]) - 1900;
  stamp.tm_mon = std::stoi(m[2]) - 1;
  stamp.tm_mday = std::stoi(m[3]);
  stamp.tm_hour = std::stoi(m[4]);
  stamp.tm_min = std::stoi(m[5]);
  stamp.tm_sec = std::stoi(m[6]);
  // A negative value lets mktime work out whether daylight saving time applies; a fixed 0 would
  // put summer stamps an hour off in zones that use it.
  stamp.tm_isdst = -1;
  std::time_t when = std::mktime(&stamp);
  if (stamp.tm_hour > 23 || std::labs(static_cast<long>(std::time(nullptr) - when)) > 60) {
    return std::nullopt;
  }
  return m[7].str();
}

char lastCursorVisibility(const std::string& output) {
  std::size_t shown = output.rfind("\x1b[?25h");
  std::size_t hidden = output.rfind("\x1b[?25l");
  // The missing cases must be settled before the positions are compared: npos is the largest
  // size_t, so an absent sequence would otherwise count as the later one. The 0 returned here is
  // the null character, not the digit.
  if (shown == std::string::npos && hidden == std::string::npos) return 0;
  if (shown == std::string::npos) return 'l';
  if (hidden == std::string::npos) return 'h';
  return shown > hidden ? 'h' : 'l';
}

::testing::AssertionResult sameMode(const termios& before, const std::optional<termios>& after) {
  if (!after) return ::testing::AssertionFailure() << "the terminal's mode cannot be read";
  auto flags = [](const termios& t) {
    char buf[128];
    // The flags are printed in octal with a leading 0, the base in which termios constants are
    // usually listed.
    std::snprintf(buf, sizeof buf, "iflag %#o oflag %#o cflag %#o lflag %#o", t.c_iflag, t.c_oflag,
                  t.c_cflag, t.c_lflag);
    return std::string(buf);
  };
  if (before.c_iflag != after->c_iflag || before.c_oflag != after->c_oflag ||
      before.c_cflag != after->c_cflag || before.c_lflag != after->c_lflag) {
    return ::testing::AssertionFailure()
           << "mode was " << flags(before) << ", is " << flags(*after);
  }
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after->c_cc[i]) {
      // The braces turn the values into int; streamed as they are, they would print as raw control
      // characters.
      return ::testing::AssertionFailure() << "control character " << i << " was "
                                           << int{before.c_cc[i]} << ", is " << int{after->c_cc[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult hasStyle(const Screen& screen, int row, const std::string& text,
                                    const Style& style) {
  if (row < 0 || row >= screen.rows()) return ::testing::AssertionFailure() << "no row " << row;
  // Cell positions of characters: walk the row's cells, matching whole
  // characters; the padding of a wide character adds no text.
  std::vector<std::string> cells;
  for (int col = 0; col < screen.cols(); ++col) {
    const Cell& cell = screen.cell(row, col);
    // One entry per column, so an index into cells is also a screen column. A cell never written
    // counts as a blank, which lets a text with spaces match across it.
    cells.push_back(cell.padding ? "" : cell.text.empty() ? " " : cell.text);
  }
  for (int start = 0; start < screen.cols(); ++start) {
    // Cells are joined until they hold at least as many bytes as the text. Sizes are bytes, not
    // columns, so a multi-byte character can overshoot the length; the comparison then fails and
    // the next column is tried.
    std::string joined;
    int col = start;
    while (col < screen.cols() && joined.size() < text.size()) joined += cells[col++];
    if (joined != text) continue;
    // The cells from start up to col are the ones that made up the match. The first wrong one
    // decides the result.
    for (int c = start; c < col; ++c) {
      if (!(screen.cell(row, c).style == style)) {
        return ::testing::AssertionFailure()
               << "\"" << text << "\" on row " << row << ": column " << c << " is "
               << describe(screen.cell(row, c).style) << ", expected " << describe(style)
               << "\n  row: " << screen.styledRow(row);
      }
    }
    // The search ends at the first match, so a later occurrence on the same row is not looked at.
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << text << "\" is not on row " << row << ": " << screen.row(row);
}

::testing::AssertionResult terminalLeftClean(const TerminalRun& run) {
  ::testing::AssertionResult mode = sameMode(run.initialMode(), run.currentMode());
  // Returned as it is, to keep the message that tells which flags or control character differ.
  if (!mode) return mode;
  // A run that wrote no visibility sequence gives 0 and fails here too, so this check suits only
  // runs in which a prompt appeared.
  if (lastCursorVisibility(run.output()) != 'h') {
    return ::testing::AssertionFailure() << "the cursor was not shown again at the end\n"
                                         << run.describe();
  }
  if (!run.screen().unknownSequences().empty()) {
    return ::testing::AssertionFailure() << "sequences beyond the prompts' own were written\n"
                                         << run.describe();
  }
  return ::testing::AssertionSuccess();
}

int rowHolding(const Screen& screen, const std::string& text) {
  for (int r = 0; r < screen.rows(); ++r) {
    if (screen.row(r).find(text) != std::string::npos) return r;
  }
  return -1;
}

::testing::AssertionResult choose(TerminalRun& run, const std::vector<std::string>& items,
                                  const std::string& name) {
  auto found = std::find(items.begin(), items.end(), name);
  if (found == items.end()) return ::testing::AssertionFailure() << name << " is no candidate";
  std::vector<std::string> first = listBlock(items, 0, 0);
  // Keys are typed only once the terminal is in raw mode and the untouched list is on screen; the
  // count of "j" below relies on the cursor starting at item 0.
  if (!run.waitForRawMode() ||
      !run.waitFor([&](const Screen& screen) { return screen.lines() == first; })) {
    return ::testing::AssertionFailure() << "the selection list did not show\n" << run.describe();
  }
  int index = static_cast<int>(found - items.begin());
  // One "j" for each step down. For the first item this is an empty string, and the block awaited
  // next is the one already shown.
  run.type(std::string(static_cast<std::size_t>(index), 'j'));
  // The list scrolls only as far as it must, which leaves the cursor on the fifth row: index 5
  // gives a window from item 1, while indexes 0 to 4 keep it at 0.
  std::vector<std::string> there = listBlock(items, std::max(0, index - 4), index);
  if (!run.waitFor([&](const Screen& screen) { return screen.lines() == there; })) {
    return ::testing::AssertionFailure() << "the cursor did not reach " << name << "\n"
                                         << run.describe();
  }
  // Success means that Enter was sent, not that the run has acted on it; the caller still has to
  // wait for the exit.
  run.type("\r");
  return ::testing::AssertionSuccess();
}

// Store names after cleaning, the last four digits of their MD5 digests and
// the days of the year that make the invoice numbers below:
//   "Main St Pharmacy"  a9087c5f153515cb02f8ae94d368c8d4 -> 6884
//   "North 5 Clinic"    932eb9a3ed1243eb884b8ba40f023a25 -> 2325
//   "clinic"            75371e7e4287a757bf721d999f0e75d5 -> 0755
//   2020-03-02 is day 62, 2020-03-05 day 65 ("03/02/2020" is month first).
// T68846279: Ramipril's base number T68846278 (same store, day and last two
// DIN digits as Atorvastatin) is taken, so it moves on by one.
// T7556568: the second clinic sale's base T07556567 is taken; the number
// moved on is written from its integer value and loses the leading zero.
const std::string kMarchReport =
    "Central Fill Dispensing Report,,,,,\n"
    "\"Period: March 1, 2020 to March 31, 2020\",,,,,\n"
    "Rx Number,Customer,Period,Drug Name,Pill ID,Dispensed\n"
    "100231,Main St. Pharmacy,2020-03-02,Atorvastatin 20mg Tab,02245678,30\n"
    "100232,North #5 Clinic,2020-03-02,Atorvastatin 20mg Tab,02245678,30\n"
    "100233,Main St. Pharmacy,2020-03-02,Atorvastatin 20mg Tab,02245678,60\n"
    "100234,Main St. Pharmacy,03/02/2020,Ramipril 5mg Cap,01111178,\"1,000\"\n"
    "100235,North #5 Clinic,2020-03-05,Metformin 500mg Tab,02099233,0.5\n"
    "100236,Main St Pharmacy,2020-03-05,Metformin 500mg Tab,02099233,7.25\n"
    "100237,clinic,2020-03-05,Amlodipine 5mg Tab,01234567,30\n"
    "100238,clinic,2020-03-05,Perindopril 4mg Tab,02237767,15\n"
    "Total,,,,,\"1,202.75\"\n";

// Rows of one store, day and DIN become one sale: 30 and 60 of Atorvastatin give 90.0. An invoice
// number is T, the store's four digits, the day of the year and the last two DIN digits, so 6884,
// 62 and 78 give T68846278. DINs lose their leading zero, 7.25 is written as 7.2, and the title
// and Total records give no sale.
const std::string kMarchCentralSales =
    "\"din\",\"filldate\",\"qty\",\"rx\",\"patientname\"\n"
    "\"2245678\",\"2020-03-02\",\"90.0\",\"T68846278\",\"Main St Pharmacy\"\n"
    "\"2245678\",\"2020-03-02\",\"30.0\",\"T23256278\",\"North 5 Clinic\"\n"
    "\"1111178\",\"2020-03-02\",\"1000.0\",\"T68846279\",\"Main St Pharmacy\"\n"
    "\"2099233\",\"2020-03-05\",\"0.5\",\"T23256533\",\"North 5 Clinic\"\n"
    "\"2099233\",\"2020-03-05\",\"7.2\",\"T68846533\",\"Main St Pharmacy\"\n"
    "\"1234567\",\"2020-03-05\",\"30.0\",\"T07556567\",\"clinic\"\n"
    "\"2237767\",\"2020-03-05\",\"15.0\",\"T7556568\",\"clinic\"\n";

// The same sales split by store, in the order they have above. The file name is the store's
// cleaned name in lower case without blanks, so "North 5 Clinic" gives north5clinic.
const std::map<std::string, std::string> kMarchPurchases = {
    {"mainstpharmacy-purchases.csv",
     "\"Invoice\",\"DIN\",\"Pack Size\",\"Qty\",\"Invoice Date\"\n"
     "\"T68846278\",\"2245678\",\"1\",\"90.0\",\"2020-03-02\"\n"
     "\"T68846279\",\"1111178\",\"1\",\"1000.0\",\"2020-03-02\"\n"
     "\"T68846533\",\"2099233\",\"1\",\"7.2\",\"2020-03-05\"\n"},
    {"north5clinic-purchases.csv",
     "\"Invoice\",\"DIN\",\"Pack Size\",\"Qty\",\"Invoice Date\"\n"
     "\"T23256278\",\"2245678\",\"1\",\"30.0\",\"2020-03-02\"\n"
     "\"T23256533\",\"2099233\",\"1\",\"0.5\",\"2020-03-05\"\n"},
    {"clinic-purchases.csv",
     "\"Invoice\",\"DIN\",\"Pack Size\",\"Qty\",\"Invoice Date\"\n"
     "\"T07556567\",\"1234567\",\"1\",\"30.0\",\"2020-03-05\"\n"
     "\"T7556568\",\"2237767\",\"1\",\"15.0\",\"2020-03-05\"\n"},
};

Files merged(Files files, const Files& more) {
  // The parameter is a copy, so the caller's map stays as it was. map::insert skips a key that is
  // already there, which is what gives the first argument priority.
  files.insert(more.begin(), more.end());
  return files;
}

// Reads constants that are initialised at program start, so another source file must not call this
// from its own namespace-scope initialisers.
Files marchOutputs() { return merged({{"CentralSales.csv", kMarchCentralSales}}, kMarchPurchases); }

// The report wins over others, and others win over the outputs: an entry named CentralSales.csv in
// others would replace the expected content.
Files marchFolderAfterARun(const Files& others) {
  return merged(merged({{"March.csv", kMarchReport}}, others), marchOutputs());
}

std::string signalTestName(const testing::TestParamInfo<int>& info) {
  return sigabbrev_np(info.param);
}

}  // namespace rxsplit::e2e
