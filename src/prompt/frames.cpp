/*
 * Builds the prompts' lines as strings with the style escapes already in them; nothing here writes
 * to a console or keeps state. Questions, labels and items pass through `visibleText` before they
 * are styled, so the escapes added around them stay intact. The typed characters are added
 * unchanged by `answerWithMark`, which the confirmation lines share.
 */
#include "prompt/frames.h"

#include "terminal/escapes.h"
#include "text/visibletext.h"

namespace rxsplit {

namespace {

constexpr std::string_view kAnswerMark = "\u2588";
constexpr std::string_view kScrollUp = "\u2191";
constexpr std::string_view kScrollDown = "\u2193";

}  // namespace

std::string answerWithMark(const std::vector<std::string>& answer, std::size_t cursor) {
  std::string out;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    // The view gives both arms one type and spares a copy of the character.
    out += i == cursor ? kAnswerMark : std::string_view(answer[i]);
  }
  // The loop has placed no mark when the cursor is past the last character; an empty answer thus
  // becomes the mark alone.
  if (cursor >= answer.size()) out += kAnswerMark;
  return out;
}

std::string confirmationLine(std::string_view question, const std::vector<std::string>& answer,
                             std::size_t cursor) {
  std::string line = styled(kBlue, kBold, "?");
  line += ' ';
  line += styled(kBold, visibleText(question));
  line += "? ";
  line += styled(kFaint, "[y/N]");
  line += ' ';
  line += answerWithMark(answer, cursor);
  return line;
}

std::string confirmationAccepted(std::string_view question, const std::vector<std::string>& answer,
                                 std::size_t cursor) {
  std::string line = styled(kFaint, visibleText(question) + ":");
  line += ' ';
  line += answerWithMark(answer, cursor);
  return line;
}

std::string confirmationDeclined(std::string_view question) {
  std::string line = styled(kRed, kBold, "x");
  line += ' ';
  line += styled(kBold, visibleText(question) + ":");
  line += ' ';
  return line;
}

std::vector<std::string> selectionBlock(std::string_view label,
                                        const std::vector<std::string>& items,
                                        const ListModel& list) {
  std::vector<std::string> lines;
  std::string help = styled(kFaint, "Use the arrow keys to navigate:");
  for (const char* key : {"j", "k", "l", "h"}) {
    help += ' ';
    help += styled(kFaint, key);
  }
  help += ' ';
  lines.push_back(std::move(help));

  std::string labelLine = styled(kBlue, "?");
  labelLine += ' ';
  labelLine += visibleText(label);
  labelLine += ": ";
  lines.push_back(std::move(labelLine));

  const std::size_t end = list.end();
  // `items` must hold at least list.count entries, as end() is capped by that count and not by the
  // vector.
  for (std::size_t i = list.start; i < end; ++i) {
    std::string row;
    // In a one-row window the first row is also the last, and it can carry only the up mark.
    if (i == list.start && list.start > 0) {
      row += kScrollUp;
    } else if (i + 1 == end && i != list.start && end < list.count) {
      // With 12 items, window 5 and start 5, end is 10, so row 9 gets the mark for the two items
      // below.
      row += kScrollDown;
    } else {
      row += ' ';
    }
    row += ' ';
    if (i == list.cursor) {
      row += styled(kBold, ">");
      row += ' ';
      row += styled(kUnderline, visibleText(items[i]));
    } else {
      // Two blanks take the place of the > and its space, so names line up on every row.
      row += "  ";
      row += visibleText(items[i]);
    }
    lines.push_back(std::move(row));
  }
  return lines;
}

std::string selectionChosen(std::string_view item) {
  std::string line = styled(kGreen, "v");
  line += ' ';
  line += styled(kFaint, visibleText(item));
  return line;
}

}  // namespace rxsplit
