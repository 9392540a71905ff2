// Every text the program can show the operator has a row in doc/messages.md,
// the page that says what each one means and what to do next. The texts are
// found in the program's sources, so a new message without a row fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratchdir.h"

#ifndef RXSPLIT_SOURCE_DIR
#error "RXSPLIT_SOURCE_DIR must name the top of the source tree"
#endif
#ifndef RXSPLIT_MESSAGES_TEXT
#error "RXSPLIT_MESSAGES_TEXT must name the Windows zip's MESSAGES.txt of this build"
#endif

namespace rxsplit {
namespace {

/// One string literal of a source file (adjacent literals joined, escapes
/// read), with the code just before it.
struct Literal {
  std::string text;
  int line = 0;
  std::string before;  // up to 40 characters of code before it, blanks dropped
};

/// Reads the escapes of a literal's body: \" \\ \n \t \xHH and octal.
std::string unescape(const std::string& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    const char c = body[++i];
    if (c == 'n') {
      out += '\n';
    } else if (c == 't') {
      out += '\t';
    } else if (c == 'x') {
      std::size_t digits = 0;
      int value = 0;
      while (i + 1 < body.size() && std::isxdigit(static_cast<unsigned char>(body[i + 1])) &&
             digits < 2) {
        value = value * 16 + std::stoi(std::string(1, body[++i]), nullptr, 16);
        ++digits;
      }
      out += static_cast<char>(value);
    } else if (c >= '0' && c <= '7') {
      int value = c - '0';
      for (int n = 0; n < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7';
           ++n) {
        value = value * 8 + (body[++i] - '0');
      }
      out += static_cast<char>(value);
    } else {
      out += c;  // \" \\ \' \?
    }
  }
  return out;
}

/// The string literals of C++ `source`, outside comments, #include lines and
/// character literals; literals with only blanks and comments between them
/// are one, as the compiler joins them.
std::vector<Literal> literalsOf(const std::string& source) {
  std::vector<Literal> literals;
  std::string code;  // the code read so far, blanks dropped, for `before`
  bool joinable = false;
  int line = 1;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < source.size() ? source[k] : '\0'; };
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '/' && at(i + 1) == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && at(i + 1) == '*') {
      i += 2;
      while (i < source.size() && !(source[i] == '*' && at(i + 1) == '/')) {
        if (source[i] == '\n') ++line;
        ++i;
      }
      i += 2;
      continue;
    }
    if (c == '#' && source.compare(i, 8, "#include") == 0) {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (c == '\'' && !(i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1])))) {
      // A character literal; after a digit, a digit separator (10'000).
      ++i;
      while (i < source.size() && source[i] != '\'') i += source[i] == '\\' ? 2 : 1;
      ++i;
      code += "'c'";
      joinable = false;
      continue;
    }
    if (c == '"') {
      const int startLine = line;
      std::string text;
      const bool raw = i > 0 && source[i - 1] == 'R';
      if (raw) {
        const std::size_t open = source.find('(', i);
        const std::string close = ")" + source.substr(i + 1, open - i - 1) + "\"";
        const std::size_t end = source.find(close, open);
        text = source.substr(open + 1, end - open - 1);
        for (char t : text) line += t == '\n';
        i = end + close.size();
      } else {
        std::size_t k = i + 1;
        while (k < source.size() && source[k] != '"' && source[k] != '\n') {
          k += source[k] == '\\' ? 2 : 1;
        }
        text = unescape(source.substr(i + 1, k - i - 1));
        i = k + 1;
      }
      if (joinable && !literals.empty()) {
        literals.back().text += text;
      } else {
        const std::size_t from = code.size() > 40 ? code.size() - 40 : 0;
        literals.push_back(Literal{text, startLine, code.substr(from)});
      }
      code += "\"\"";
      joinable = true;
      continue;
    }
    code += c;
    joinable = false;
    ++i;
  }
  return literals;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// What the messages page must hold for each message text in `source`:
/// - a literal of two words or more (a message, or a piece of one that the
///   program completes with names and numbers), without its outer blanks;
/// - the whole message of Error::failure("...") ("^C");
/// - for Error::system("OPERATION", ...) and windowsError, "OPERATION NAME", as the page
///   writes the line "OPERATION NAME: REASON".
std::vector<std::pair<int, std::string>> messageTextsOf(const std::string& source) {
  static const std::regex twoWords("[A-Za-z]{2,} +[A-Za-z]{2,}");
  std::vector<std::pair<int, std::string>> texts;
  for (const Literal& literal : literalsOf(source)) {
    const std::string text = trimmed(literal.text);
    if (text.empty()) continue;
    if (endsWith(literal.before, "Error::system(") || endsWith(literal.before, "windowsError(")) {
      texts.emplace_back(literal.line, text + " NAME");
    } else if (endsWith(literal.before, "Error::failure(") || std::regex_search(text, twoWords)) {
      texts.emplace_back(literal.line, text);
    }
  }
  return texts;
}

/// Texts of two words or more in the sources that the operator never reads
/// as a message, each with the reason.
const std::map<std::string, std::string> kNotMessages = {
    {"Pack Size", "a column heading of the purchase files"},
    {"Invoice Date", "a column heading of the purchase files"},
    {"%s failed with status 0x%08lX",
     "on Windows, the reason after \"cannot compute the MD5 digest of a store name:\""},
    {"unknown reason", "the reason after \"cannot compute the MD5 digest of a store name:\""},
    {"stopped: another output file failed",
     "between the two threads only: the failure that stopped them is the one shown"},
    {"a sale stays four words: the list of ten million sales is sized by it",
     "a compile-time check"},
    {"rxsplit swap journal 2", "the first line of the journal file, never shown"},
    {"rxsplit swap journal", "how the first line of every release's journal begins, never shown"},
    {"stopped by a signal",
     "the signal ends the process once the files are given back; the text is never shown"},
};

bool isSourceOfTheProgram(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::string ext = path.extension().string();
  if (ext != ".cpp" && ext != ".h") return false;
  if (endsWith(name, "_test.cpp") || endsWith(name, "_fuzz.cpp")) return false;
  return path.parent_path().filename() != "testing";
}

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

/// "FILE:LINE: TEXT" for each message text of the program's sources under
/// `sources` that `page` does not hold.
std::vector<std::string> textsWithoutARow(const std::filesystem::path& sources,
                                          const std::string& page) {
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
    if (entry.is_regular_file() && isSourceOfTheProgram(entry.path())) files.insert(entry.path());
  }
  std::vector<std::string> missing;
  for (const std::filesystem::path& file : files) {
    for (const auto& [line, text] : messageTextsOf(contentOf(file))) {
      if (kNotMessages.count(text) != 0 || page.find(text) != std::string::npos) continue;
      missing.push_back(std::filesystem::relative(file, sources).string() + ":" +
                        std::to_string(line) + ": " + text);
    }
  }
  return missing;
}

/// The words of roff `line`'s macro arguments: "quoted" (with "" for a
/// quote) or bare.
std::vector<std::string> macroArguments(const std::string& line) {
  std::vector<std::string> arguments;
  std::size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    std::string argument;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') {
          argument += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      argument = line.substr(i, end - i);
      i = end;
    }
    arguments.push_back(argument);
  }
  return arguments;
}

/// Blanks and line ends as one blank, none at either end.
std::string oneBlankEach(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

/// The text the manual page's section `section` (.SH) shows, as one line:
/// fonts dropped, the escapes this page uses read, blanks as one.
std::string manualSection(const std::string& page, const std::string& section) {
  std::istringstream lines(page);
  std::string line;
  std::string text;
  bool inSection = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inSection = macroArguments(line) == std::vector<std::string>{section};
      continue;
    }
    if (!inSection) continue;
    std::string shown;
    const std::string macro = line.substr(0, line.find(' '));
    if (macro == ".B" || macro == ".I") {
      for (const std::string& argument : macroArguments(line)) shown += argument + " ";
    } else if (macro == ".BI" || macro == ".BR" || macro == ".IB" || macro == ".IR" ||
               macro == ".RB" || macro == ".RI") {
      // Alternating fonts: the arguments stand side by side.
      for (const std::string& argument : macroArguments(line)) shown += argument;
    } else if (line.empty() || line[0] != '.') {
      shown = line;
    }
    const std::pair<const char*, const char*> escapes[] = {
        {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}, {"\\[u2026]", "\u2026"}};
    for (const auto& [escape, character] : escapes) {
      for (std::size_t at = shown.find(escape); at != std::string::npos;
           at = shown.find(escape, at + std::strlen(character))) {
        shown.replace(at, std::strlen(escape), character);
      }
    }
    text += shown + " ";
  }
  return oneBlankEach(text);
}

TEST(MessagesTable, FindsTheMessageTextsOfASource) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::pair<int, std::string>> texts;
  };
  const Case cases[] = {
      {"a whole message",
       "return Error::failure(\"No XLS or CSV files found\");",
       {{1, "No XLS or CSV files found"}}},
      {"a one-word message", "return Error::failure(\"^C\");", {{1, "^C"}}},
      {"pieces around names and numbers, without their outer blanks",
       "Error::failure(name + \": line \" + n + \": record has \" + m);",
       {{1, ": record has"}}},
      {"literals joined across lines, escapes read",
       "f(\"its folder does not let a new file \"\n  // a comment between\n  \"be \\\"created\\\" "
       "(\");",
       {{1, "its folder does not let a new file be \"created\" ("}}},
      {"a system call's operation",
       "return Error::system(\"open\", name, errno);",
       {{1, "open NAME"}}},
      {"a Windows call's operation",
       "return windowsError(\"rename\", name, code);",
       {{1, "rename NAME"}}},
      {"a constant",
       "constexpr char kInUse[] =\n    \"another rxsplit run is using this folder\";",
       {{2, "another rxsplit run is using this folder"}}},
      {"no comments, includes, single words or character literals",
       "#include \"text/visible text.h\"\n// \"a comment's words\"\n/* \"more words\" */\n"
       "x = \"CentralSales.csv\"; c = '\"'; n = 10'000; s = \"-purchases.csv\";",
       {}},
      {"a raw string", "s = R\"(two words)\";", {{1, "two words"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.texts, messageTextsOf(c.source));
  }
}

TEST(MessagesTable, AMessageWithoutARowIsNamed) {
  ScratchDir sources;
  sources.makeDirectory("choose");
  sources.makeDirectory("testing");
  sources.write("choose/fileselection.cpp",
                "Error none() {\n  return Error::failure(\"No XLS or CSV files found\");\n}\n"
                "Error other() { return Error::failure(\"a new message\"); }\n");
  sources.write("choose/fileselection_test.cpp", "f(\"only a test's words\");\n");
  sources.write("testing/support.cpp", "f(\"only the tests' words\");\n");
  const std::string page = "| `No XLS or CSV files found` | ... |\n";
  EXPECT_EQ(std::vector<std::string>{"choose/fileselection.cpp:4: a new message"},
            textsWithoutARow(sources.path(), page));
}

TEST(MessagesTable, EveryMessageOfTheProgramHasARow) {
  const std::filesystem::path top(RXSPLIT_SOURCE_DIR);
  const std::string page = contentOf(top / "doc" / "messages.md");
  ASSERT_FALSE(page.empty()) << "doc/messages.md cannot be read";
  std::string list;
  for (const std::string& missing : textsWithoutARow(top / "src", page)) list += missing + "\n";
  EXPECT_TRUE(list.empty())
      << "These texts have no row in doc/messages.md; add one that says what "
         "the message means and what the operator does next (a text that is no "
         "message goes into kNotMessages, with the reason):\n"
      << list;
}

TEST(MessagesTable, ReadsTheTextOfAManualPageSection) {
  const std::string page =
      ".SH FILES\nnot this\n.SH DIAGNOSTICS\n.TP\n.B No XLS or CSV files found\n"
      "Start it in the\nfolder.\n.TP\n.BI \"NAME: line \" N \": record has \" N\n"
      ".BR \"open NAME: \" REASON \", \" \"bare \"\" in\"\n.B kill \\-TSTP\n"
      ".SH EXAMPLES\nnor this\n";
  EXPECT_EQ(
      "No XLS or CSV files found Start it in the folder. NAME: line N: record has N open "
      "NAME: REASON, bare \" in kill -TSTP",
      manualSection(page, "DIAGNOSTICS"));
}

/// "FILE:LINE: TEXT" for each message text of the program that `page`, read
/// with its blanks and line ends as one blank, does not hold.
std::vector<std::string> textsNotIn(const std::string& page) {
  const std::filesystem::path top(RXSPLIT_SOURCE_DIR);
  std::vector<std::string> missing;
  for (const std::string& text : textsWithoutARow(top / "src", oneBlankEach(page))) {
    // A text with two blanks in a row is found by its words.
    const std::size_t colon = text.find(": ", text.find(':') + 1);
    const std::string where = text.substr(0, colon + 2);
    const std::string words = oneBlankEach(text.substr(colon + 2));
    if (oneBlankEach(page).find(words) == std::string::npos) missing.push_back(where + words);
  }
  return missing;
}

TEST(MessagesTable, TheManualPageDiagnosticsHoldEveryMessage) {
  const std::filesystem::path top(RXSPLIT_SOURCE_DIR);
  const std::string page = contentOf(top / "doc" / "rxsplit.1");
  ASSERT_FALSE(page.empty()) << "doc/rxsplit.1 cannot be read";
  std::string list;
  for (const std::string& missing : textsNotIn(manualSection(page, "DIAGNOSTICS"))) {
    list += missing + "\n";
  }
  EXPECT_TRUE(list.empty())
      << "These texts are not in the DIAGNOSTICS of doc/rxsplit.1; add them as in "
         "doc/messages.md:\n"
      << list;
}

TEST(MessagesTable, TheMessagesTextOfTheWindowsZipHoldsEveryMessage) {
  const std::string text = contentOf(RXSPLIT_MESSAGES_TEXT);
  ASSERT_FALSE(text.empty()) << RXSPLIT_MESSAGES_TEXT << " cannot be read";
  std::string list;
  for (const std::string& missing : textsNotIn(text)) list += missing + "\n";
  EXPECT_TRUE(list.empty()) << "These texts are not in " << RXSPLIT_MESSAGES_TEXT
                            << ", which packaging/windows/messagestext.cmake makes from "
                               "doc/messages.md:\n"
                            << list;
  // For Notepad: every line ends in CR LF, and none is wider than 78 characters.
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    ASSERT_TRUE(!line.empty() && line.back() == '\r') << "line " << number << ": " << line;
    line.pop_back();
    std::size_t characters = 0;
    for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(characters, 78u) << "line " << number << ": " << line;
  }
}

}  // namespace
}  // namespace rxsplit
