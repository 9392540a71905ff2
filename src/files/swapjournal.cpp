/*
 * Turns swap entries into text and back, refusing a journal that was cut short instead of reading
 * half of it. journalText writes a fixed first line, a line of four tab-separated fields for each
 * entry and a fixed last line; parseJournal accepts only that form. appendField and splitLine
 * mirror each other, so tabs and newlines inside a field are not taken for separators.
 */
#include "files/swapjournal.h"

#include <array>
#include <cstddef>

namespace rxsplit {

namespace {

constexpr const char* kFirstLine = "rxsplit swap journal 1";
constexpr const char* kLastLine = "end";

void appendField(std::string* text, const std::string& field) {
  for (char c : field) {
    // The backslash needs an escape as well: "C:\temp" written as it stands would be read back
    // with a tab in place of "\t".
    if (c == '\\') {
      *text += "\\\\";
    } else if (c == '\t') {
      *text += "\\t";
    } else if (c == '\n') {
      *text += "\\n";
    } else {
      *text += c;
    }
  }
}

/// What the escape "\" `c` stands for; NUL when it is not one of ours.
char unescaped(char c) {
  switch (c) {
    case '\\':
      return '\\';
    case 't':
      return '\t';
    case 'n':
      return '\n';
    default:
      return '\0';
  }
}

/// The fields of one line; false when a field's escape is not one of ours.
bool splitLine(const std::string& line, std::vector<std::string>* fields) {
  // Starts with one empty field, so an empty line gives one field and two tabs in a row give an
  // empty field between them.
  fields->assign(1, std::string());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields->emplace_back();
      continue;
    }
    if (c != '\\') {
      fields->back() += c;
      continue;
    }
    // Steps past the escaped character; a backslash at the end of the line has none and is refused
    // like an unknown escape.
    const char meant = ++i < line.size() ? unescaped(line[i]) : '\0';
    if (meant == '\0') return false;
    fields->back() += meant;
  }
  return true;
}

}  // namespace

std::string journalText(const std::vector<JournalEntry>& entries) {
  std::string text = kFirstLine;
  text += '\n';
  for (const JournalEntry& entry : entries) {
    appendField(&text, entry.file);
    text += '\t';
    appendField(&text, entry.temporary);
    text += '\t';
    appendField(&text, entry.backup);
    text += '\t';
    appendField(&text, entry.identity);
    text += '\n';
  }
  text += kLastLine;
  text += '\n';
  return text;
}

// An empty list is a valid result, from a journal of just the first and last lines; nullopt means
// the text is not a whole journal.
std::optional<std::vector<JournalEntry>> parseJournal(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;  // a last line without its end
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 2 || lines.front() != kFirstLine || lines.back() != kLastLine) {
    return std::nullopt;
  }
  std::vector<JournalEntry> entries;
  std::vector<std::string> fields;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    // `file` and `temporary` are required, while `backup` and `identity` may be empty. One bad
    // line refuses the whole journal.
    if (!splitLine(lines[i], &fields) || fields.size() != 4 || fields[0].empty() ||
        fields[1].empty()) {
      return std::nullopt;
    }
    entries.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return entries;
}

}  // namespace rxsplit
