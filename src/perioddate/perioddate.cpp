#include "perioddate/perioddate.h"

#include <cstdint>
#include <ctime>

#include "perioddate/localcalendar.h"
#include "text/ascii.h"

namespace rxsplit {
namespace {

using std::chrono::year_month_day;

bool equalsIgnoringCase(std::string_view word, std::string_view lowerCase) {
  if (word.size() != lowerCase.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(word[i]) != lowerCase[i]) return false;
  }
  return true;
}

constexpr std::string_view kMonthNames[] = {"january",   "february", "march",    "april",
                                            "may",       "june",     "july",     "august",
                                            "september", "october",  "november", "december"};

/// Three letters in lower case as one number, so a word is compared at once.
constexpr std::uint32_t key(std::string_view three) {
  return static_cast<std::uint32_t>(lower(three[0])) << 16 |
         static_cast<std::uint32_t>(lower(three[1])) << 8 |
         static_cast<std::uint32_t>(lower(three[2]));
}

/// 1 to 12 for a three-letter month abbreviation in any case, else 0.
int monthAbbreviation(std::string_view word) {
  static constexpr std::uint32_t kKeys[] = {key("jan"), key("feb"), key("mar"), key("apr"),
                                            key("may"), key("jun"), key("jul"), key("aug"),
                                            key("sep"), key("oct"), key("nov"), key("dec")};
  if (word.size() != 3) return 0;
  std::uint32_t k = key(word);
  for (int m = 0; m < 12; ++m) {
    if (kKeys[m] == k) return m + 1;
  }
  return 0;
}

/// 1 to 12 for a full month name in any case, else 0.
int fullMonthName(std::string_view word) {
  int month = monthAbbreviation(word.substr(0, 3));
  return month != 0 && equalsIgnoringCase(word, kMonthNames[month - 1]) ? month : 0;
}

bool isWeekday(std::string_view word) {
  static constexpr std::uint32_t kKeys[] = {key("sun"), key("mon"), key("tue"), key("wed"),
                                            key("thu"), key("fri"), key("sat")};
  if (word.size() != 3) return false;
  std::uint32_t k = key(word);
  for (std::uint32_t weekday : kKeys) {
    if (weekday == k) return true;
  }
  return false;
}

/// The month word of the dash and weekday forms: a three-letter abbreviation,
/// a longer word whose fourth letter is a capital (JUNE, SEPT), or "January".
int monthWordRule(std::string_view word) {
  if (word.size() > 3 && (isUpper(word[3]) || equalsIgnoringCase(word, "january"))) {
    word = word.substr(0, 3);
  }
  return monthAbbreviation(word);
}

/// The month word after "d ": three letters are an abbreviation, more must be
/// a full name.
int monthWordByLength(std::string_view word, bool& fullName) {
  fullName = word.size() > 3;
  return fullName ? fullMonthName(word) : monthAbbreviation(word);
}

/// The numbers a form names, before the calendar checks them; month 0 for a
/// text that fits no form.
struct Fields {
  constexpr Fields(int y, int m, int d)
      : year(static_cast<std::int16_t>(y)),
        month(static_cast<std::int8_t>(m)),
        day(static_cast<std::int8_t>(d)) {}
  std::int16_t year;
  std::int8_t month;
  std::int8_t day;
};
constexpr Fields kNoDate{0, 0, 0};

/// A cursor over the cell text. The readers of the elements below move it
/// past what they read; after a reader fails the position is unspecified, so
/// an optional element is read through attempt().
class Scanner {
 public:
  explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool done() const { return at_ == end_; }
  std::string_view rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }
  char peek(std::size_t ahead = 0) const {
    return ahead < static_cast<std::size_t>(end_ - at_) ? at_[ahead] : '\0';
  }
  void skip(std::size_t count) { at_ += count; }

  bool eat(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }
  bool eat(std::string_view literal) {
    if (!rest().starts_with(literal)) return false;
    at_ += literal.size();
    return true;
  }
  /// Runs `read` here; when it fails, puts the position back. Returns
  /// whether the element was read.
  template <class Read>
  bool attempt(Read read) {
    const char* start = at_;
    if (read(*this)) return true;
    at_ = start;
    return false;
  }

  /// One or more spaces.
  bool eatSpaces() {
    if (!eat(' ')) return false;
    while (eat(' ')) {
    }
    return true;
  }

  /// The whole run of digits here, whose width must lie in [minWidth, maxWidth].
  bool number(int& value, std::size_t minWidth, std::size_t maxWidth) {
    int v = 0;
    std::size_t width = digits(v);
    if (width < minWidth || width > maxWidth) return false;
    at_ += width;
    value = v;
    return true;
  }
  /// Month, day, hour, minute or second: one or two digits.
  bool field(int& value) {
    if (!isDigit(peek())) return false;
    int v = *at_ - '0';
    if (isDigit(peek(1))) {
      if (isDigit(peek(2))) return false;
      v = v * 10 + (at_[1] - '0');
      ++at_;
    }
    ++at_;
    value = v;
    return true;
  }
  /// Exactly `width` digits.
  bool fixed(int& value, std::size_t width) { return number(value, width, width); }

  /// yyyy as written, or yy by the 1969 pivot.
  bool year(int& value) {
    int v = 0;
    std::size_t width = digits(v);
    if (width == 2) {
      v += v >= 69 ? 1900 : 2000;
    } else if (width != 4) {
      return false;
    }
    at_ += width;
    value = v;
    return true;
  }
  /// yy only, by the same pivot.
  bool twoDigitYear(int& value) {
    int v = 0;
    return digits(v) == 2 && year(value);
  }

  /// The whole run of ASCII letters here (possibly empty).
  std::string_view letters() {
    const char* start = at_;
    while (at_ != end_ && isLetter(*at_)) ++at_;
    return {start, static_cast<std::size_t>(at_ - start)};
  }

  /// The width of the run of digits here, without moving past it; `value` is
  /// its value when the run has at most nine digits.
  std::size_t digits(int& value) const {
    const char* p = at_;
    unsigned v = 0;
    for (; p != end_ && isDigit(*p); ++p) v = v * 10 + static_cast<unsigned>(*p - '0');
    value = static_cast<int>(v);
    return static_cast<std::size_t>(p - at_);
  }

 private:
  const char* at_;
  const char* end_;
};

// ---- Time of day: checked, then dropped --------------------------------

/// "+hh", "+hhmm" or "+hh:mm" (or with "-").
bool offset(Scanner& sc) {
  if (!sc.eat('+') && !sc.eat('-')) return false;
  int value = 0;
  if (sc.fixed(value, 4)) return true;
  if (!sc.fixed(value, 2)) return false;
  sc.attempt([&value](Scanner& s) { return s.eat(':') && s.fixed(value, 2); });
  return true;
}

/// "(any text)".
bool parenthesised(Scanner& sc) {
  if (sc.peek() != '(') return false;
  std::size_t close = sc.rest().find(')');
  if (close == std::string_view::npos) return false;
  sc.skip(close + 1);
  return true;
}

/// "m=+0.000000001": a monotonic clock reading, ignored.
bool monotonic(Scanner& sc) {
  if (!sc.eat("m=") || !(sc.eat('+') || sc.eat('-'))) return false;
  int ignored = 0;
  if (!sc.number(ignored, 1, SIZE_MAX)) return false;
  sc.attempt([&ignored](Scanner& s) { return s.eat('.') && s.number(ignored, 1, SIZE_MAX); });
  return true;
}

/// A zone abbreviation (three capitals, or four or five ending in "T"), with
/// an optional attached offset of two or four digits (after "GMT" only four,
/// above 0023), which may be followed by " (text)"; `named` tells whether it was.
bool zoneAbbreviation(Scanner& sc, bool& named) {
  named = false;
  std::string_view word = sc.letters();
  bool capitals = true;
  for (char c : word) capitals = capitals && isUpper(c);
  if (!capitals ||
      !(word.size() == 3 || (word.size() <= 5 && word.size() > 3 && word.back() == 'T'))) {
    return false;
  }
  bool attached = sc.attempt([word](Scanner& s) {
    int value = 0;
    if (!s.eat('+') && !s.eat('-')) return false;
    return word == "GMT" ? s.fixed(value, 4) && value > 23 : s.fixed(value, 4) || s.fixed(value, 2);
  });
  if (attached) named = sc.attempt([](Scanner& s) { return s.eat(' ') && parenthesised(s); });
  return true;
}

/// "AM", "PM", "am" or "pm" as a whole word.
bool meridiem(Scanner& sc) {
  char a = sc.peek(), m = sc.peek(1);
  bool upper = (a == 'A' || a == 'P') && m == 'M';
  bool small = (a == 'a' || a == 'p') && m == 'm';
  if (!(upper || small) || isLetter(sc.peek(2))) return false;
  sc.skip(2);
  return true;
}

/// Reads the longest time of day here: ["at "] clock [fraction] [12-hour
/// marker] [zone part]. Fails only when no clock is here; the caller decides
/// what may follow. `yearMayFollow` tells whether the time ended in a way
/// after which the weekday form allows " yyyy".
bool timeOfDay(Scanner& sc, bool& yearMayFollow) {
  if (lower(sc.peek()) == 'a' && lower(sc.peek(1)) == 't' && sc.peek(2) == ' ') sc.skip(3);
  int hour = 0, minute = 0, second = 0;
  if (!sc.field(hour) || hour > 23 || !sc.eat(':') || !sc.field(minute) || minute > 59) {
    return false;
  }
  yearMayFollow = true;
  if (sc.eat(':')) {
    if (!sc.field(second) || second > 59) return false;
    bool fraction = sc.attempt([](Scanner& s) {
      if (!(s.eat('.') || s.eat(',')) || !isDigit(s.peek())) return false;
      // The digits, read as one whole number, must stay below 10^9.
      while (s.eat('0')) {
      }
      int ignored = 0;
      return s.number(ignored, 0, 9);
    });
    if (fraction) yearMayFollow = false;
  }
  if (sc.done()) return true;

  // The marker and an offset stand directly after the clock or after one space.
  bool named = false;
  auto marker = [](Scanner& s) {
    s.eat(' ');
    return meridiem(s);
  };
  auto zoneOffset = [](Scanner& s) {
    s.eat(' ');
    return offset(s);
  };
  auto spaceAndZoneAbbreviation = [&named](Scanner& s) {
    return s.eat(' ') && zoneAbbreviation(s, named);
  };
  if (sc.attempt(marker)) {
    yearMayFollow = false;
    sc.attempt(spaceAndZoneAbbreviation);
    return true;
  }
  if (sc.eat('Z')) {
    yearMayFollow = false;
    return true;
  }
  const bool spaced = sc.peek() == ' ';
  if (sc.attempt(zoneOffset)) {
    yearMayFollow = yearMayFollow && spaced;
    if (sc.attempt([spaced](Scanner& s) {
          return s.eat(' ') && (parenthesised(s) || (spaced && monotonic(s)));
        })) {
      yearMayFollow = false;
    } else if (sc.attempt(spaceAndZoneAbbreviation)) {
      yearMayFollow = false;
      if (spaced) sc.attempt([](Scanner& s) { return s.eat(' ') && monotonic(s); });
    }
    return true;
  }
  if (sc.attempt(spaceAndZoneAbbreviation)) yearMayFollow = yearMayFollow && !named;
  return true;
}

enum class Before { nothing, spaces, spacesOrT, spacesOrComma };

/// The end of the text, or (when `before` allows a time) the separator, a
/// time of day and the end.
bool endOrTime(Scanner& sc, Before before) {
  if (sc.done()) return true;
  if (before == Before::nothing) return false;
  bool separated = (before == Before::spacesOrT && sc.eat('T')) ||
                   (before == Before::spacesOrComma && sc.eat(", ")) || sc.eatSpaces();
  bool yearMayFollow;
  return separated && timeOfDay(sc, yearMayFollow) && sc.done();
}

// ---- Forms that begin with a digit ---------------------------------------

/// 4, 8 or 14 digits as yyyy[mmdd[hhmmss]]; 10, 13, 16 or 19 as an epoch count.
Fields digitRun(std::string_view text) {
  auto at = [text](std::size_t pos, std::size_t width) {
    int value = 0;
    for (char c : text.substr(pos, width)) value = value * 10 + (c - '0');
    return value;
  };
  switch (text.size()) {
    case 4:
      return Fields{at(0, 4), 1, 1};
    case 8:
      return Fields{at(0, 4), at(4, 2), at(6, 2)};
    case 14:
      if (at(8, 2) > 23 || at(10, 2) > 59 || at(12, 2) > 59) return kNoDate;
      return Fields{at(0, 4), at(4, 2), at(6, 2)};
    default:
      break;
  }

  // Counts of 13 to 19 digits must fit a signed 64-bit count of nanoseconds.
  std::uint64_t perSecond, limit;
  switch (text.size()) {
    case 10:
      perSecond = 1, limit = 9'999'999'999;
      break;
    case 13:
      perSecond = 1'000, limit = INT64_MAX / 1'000'000;
      break;
    case 16:
      perSecond = 1'000'000, limit = INT64_MAX / 1'000;
      break;
    case 19:
      perSecond = 1'000'000'000, limit = INT64_MAX;
      break;
    default:
      return kNoDate;
  }
  std::uint64_t count = 0;
  for (char c : text) count = count * 10 + static_cast<std::uint64_t>(c - '0');
  if (count > limit) return kNoDate;
  std::time_t seconds = static_cast<std::time_t>(count / perSecond);
  std::tm local;
  if (!localCalendar(seconds, &local)) return kNoDate;
  return Fields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

/// yyyy-m[-d [time]], yyyy/m[/d [time]] and yyyy.m[.d], after "yyyy" and the separator.
Fields yearFirst(Scanner& sc, int year, char separator) {
  int month = 0, day = 1;
  if (!sc.field(month)) return kNoDate;
  if (sc.done()) return Fields{year, month, day};
  Before before = separator == '-'   ? Before::spacesOrT
                  : separator == '/' ? Before::spaces
                                     : Before::nothing;
  if (!sc.eat(separator) || !sc.field(day) || !endOrTime(sc, before)) return kNoDate;
  return Fields{year, month, day};
}

/// yyyy-Mon-d, after "yyyy-"; no time may follow.
Fields yearMonDay(Scanner& sc, int year) {
  int month = monthWordRule(sc.letters()), day = 0;
  if (!sc.eat('-') || !sc.field(day) || !sc.done()) return kNoDate;
  return Fields{year, month, day};
}

/// m/d[/y [time]] and m.d[.y], month first whatever the values.
Fields monthFirst(Scanner& sc, int month, std::size_t width, char separator) {
  int day = 0, year = 0;
  sc.skip(width + 1);
  if (!sc.field(day)) return kNoDate;
  if (sc.done()) return Fields{year, month, day};
  Before before = separator == '/' ? Before::spaces : Before::nothing;
  if (!sc.eat(separator) || !sc.year(year) || !endOrTime(sc, before)) return kNoDate;
  return Fields{year, month, day};
}

/// d-Mon-y and d Mon y, each optionally with a time, and d Month yyyy. After a
/// weekday and its comma either separator takes the month-word rule.
Fields dayMonthYear(Scanner& sc, bool afterWeekday) {
  int day = 0, year = 0;
  if (!sc.field(day)) return kNoDate;
  char separator = sc.peek();
  if (!sc.eat('-') && !sc.eat(' ')) return kNoDate;
  bool byLength = separator == ' ' && !afterWeekday;
  bool fullName = false;
  int month = byLength ? monthWordByLength(sc.letters(), fullName) : monthWordRule(sc.letters());
  if (month == 0 || !sc.eat(separator)) return kNoDate;
  if (fullName) {
    if (!sc.fixed(year, 4) || !sc.done()) return kNoDate;
  } else if (!sc.year(year) || !endOrTime(sc, byLength ? Before::spacesOrComma : Before::spaces)) {
    return kNoDate;
  }
  return Fields{year, month, day};
}

/// yyyy年mm月dd日, optionally followed by " h:mm:ss".
Fields yearMonthDayMarks(Scanner& sc) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  sc.fixed(year, 4);
  if (!sc.eat("年") || !sc.fixed(month, 2) || !sc.eat("月") || !sc.fixed(day, 2) || !sc.eat("日")) {
    return kNoDate;
  }
  if (!sc.done()) {
    if (!sc.eat(' ') || !sc.field(hour) || hour > 23 || !sc.eat(':') || !sc.fixed(minute, 2) ||
        minute > 59 || !sc.eat(':') || !sc.fixed(second, 2) || second > 59 || !sc.done()) {
      return kNoDate;
    }
  }
  return Fields{year, month, day};
}

/// Chooses the digit form by the character after the leading digits.
Fields digitForms(std::string_view text) {
  Scanner sc(text);
  int leading = 0;
  std::size_t width = sc.digits(leading);
  if (width == text.size()) return digitRun(text);
  bool dayOrMonth = width <= 2;
  switch (text[width]) {
    case '-':
      if (width == 4) {
        sc.skip(5);
        return isLetter(sc.peek()) ? yearMonDay(sc, leading) : yearFirst(sc, leading, '-');
      }
      return dayOrMonth ? dayMonthYear(sc, false) : kNoDate;
    case '/':
    case '.':
      if (width == 4) {
        sc.skip(5);
        return yearFirst(sc, leading, text[width]);
      }
      return dayOrMonth ? monthFirst(sc, leading, width, text[width]) : kNoDate;
    case ' ':
      return dayOrMonth ? dayMonthYear(sc, false) : kNoDate;
    default:
      return width == 4 ? yearMonthDayMarks(sc) : kNoDate;
  }
}

// ---- Forms that begin with a letter --------------------------------------

/// "st", "nd", "rd" or "th" in any case.
bool ordinalSuffix(Scanner& sc) {
  char a = lower(sc.peek()), b = lower(sc.peek(1));
  bool suffix = (a == 's' && b == 't') || (a == 'n' && b == 'd') || (a == 'r' && b == 'd') ||
                (a == 't' && b == 'h');
  if (suffix) sc.skip(2);
  return suffix;
}

/// After "Month " or "Mon ": d[ordinal][,] y [time]; "Month d" alone is year 0.
/// Only an abbreviation takes the 'yy year.
Fields dayCommaYear(Scanner& sc, int month, bool fullName) {
  int day = 0, year = 0;
  if (!sc.field(day)) return kNoDate;
  bool ordinal = ordinalSuffix(sc);
  if (sc.done()) return fullName && !ordinal ? Fields{year, month, day} : kNoDate;
  sc.eat(',');
  if (!sc.eat(' ')) return kNoDate;
  bool yearRead = !fullName && sc.eat('\'') ? sc.twoDigitYear(year) : sc.year(year);
  if (!yearRead || !endOrTime(sc, Before::spacesOrComma)) return kNoDate;
  return Fields{year, month, day};
}

/// Wkd Mon d [y] [time], or Wkd Mon d time yyyy.
Fields weekdayMonth(Scanner& sc) {
  int day = 0, year = 0;
  if (!isWeekday(sc.letters()) || !sc.eat(' ')) return kNoDate;
  int month = monthWordRule(sc.letters());
  if (!sc.eatSpaces() || !sc.field(day)) return kNoDate;
  if (sc.done()) return Fields{year, month, day};

  if (sc.attempt([&year](Scanner& s) { return s.eat(' ') && s.year(year) && s.peek() != ':'; })) {
    if (!endOrTime(sc, Before::spaces)) return kNoDate;
    return Fields{year, month, day};
  }
  year = 0;
  bool yearMayFollow;
  if (!sc.eatSpaces() || !timeOfDay(sc, yearMayFollow)) return kNoDate;
  if (!sc.done() && !(yearMayFollow && sc.eat(' ') && sc.fixed(year, 4) && sc.done())) {
    return kNoDate;
  }
  return Fields{year, month, day};
}

/// Chooses the letter form by the first word, up to the first space, comma
/// or period.
Fields letterForms(std::string_view text) {
  std::size_t wordEnd = 0;
  bool letters = true;
  char after = '\0';
  for (; wordEnd < text.size(); ++wordEnd) {
    after = text[wordEnd];
    if (after == ' ' || after == ',' || after == '.') break;
    letters = letters && isLetter(after);
  }
  if (wordEnd == text.size()) after = '\0';
  std::string_view word = text.substr(0, wordEnd);
  Scanner sc(text);

  if (letters && word.size() >= 4 && after == ' ') {
    int month = fullMonthName(word);
    if (month != 0) {
      sc.skip(wordEnd + 1);
      return dayCommaYear(sc, month, true);
    }
  }
  if (letters && word.size() <= 3 && after == ' ') {
    std::size_t next = text.find_first_not_of(' ', wordEnd);
    char first = next < text.size() ? text[next] : '\0';
    if (isDigit(first)) {
      sc.skip(wordEnd + 1);
      int month = monthAbbreviation(word);
      return month != 0 ? dayCommaYear(sc, month, false) : kNoDate;
    }
    if (isLetter(first)) return weekdayMonth(sc);
  }

  // "Wkd, " or any leading part without a period up to the first comma.
  std::size_t comma = text.find(',');
  bool weekdayComma = letters && word.size() == 3 && wordEnd == comma;
  bool leadingPart = !weekdayComma && comma != std::string_view::npos &&
                     text.substr(0, comma).find('.') == std::string_view::npos;
  if ((weekdayComma && isWeekday(word)) || leadingPart) {
    sc.skip(comma + 1);
    return sc.eat(' ') ? dayMonthYear(sc, true) : kNoDate;
  }
  if (letters && (word.size() == 3 || word.size() == 4) && after == '.') {
    int month = monthAbbreviation(word.substr(0, 3));
    sc.skip(wordEnd + 1);
    sc.eat(' ');
    return month != 0 ? dayCommaYear(sc, month, false) : kNoDate;
  }
  return kNoDate;
}

/// yyyy-mm-dd at fixed positions, the form nearly every export writes; any
/// other text is left to the general scanners (which accept it too, only
/// slower).
bool isoDate(std::string_view text, Fields& fields) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto digit = [text](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
  };
  const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3);
  const unsigned m0 = digit(5), m1 = digit(6), d0 = digit(8), d1 = digit(9);
  // Bytes below '0' wrap around to large values, so one comparison per byte covers both ends.
  if ((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9) | (d0 > 9) | (d1 > 9))
    return false;
  fields = Fields{static_cast<int>(y0 * 1000 + y1 * 100 + y2 * 10 + y3),
                  static_cast<int>(m0 * 10 + m1), static_cast<int>(d0 * 10 + d1)};
  return true;
}

}  // namespace

std::optional<year_month_day> parsePeriodDate(std::string_view text) {
  // Spreadsheet exports pad cells: spaces after a complete form are dropped.
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  Fields fields = kNoDate;
  if (!isoDate(text, fields)) {
    fields = isDigit(text[0]) ? digitForms(text) : isLetter(text[0]) ? letterForms(text) : kNoDate;
  }
  // The one place where ranges are checked: month, day within its month, leap years.
  year_month_day date{std::chrono::year{fields.year},
                      std::chrono::month{static_cast<unsigned>(fields.month)},
                      std::chrono::day{static_cast<unsigned>(fields.day)}};
  if (!date.ok()) return std::nullopt;
  return date;
}

int dayOfYear(year_month_day date) {
  using namespace std::chrono;
  return (sys_days{date} - sys_days{date.year() / January / 1}).count() + 1;
}

}  // namespace rxsplit
