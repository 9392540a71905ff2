#include "books/swapjournal.h"

#include <cstddef>
#include <initializer_list>

namespace rxsplit {

namespace {

constexpr const char* kLastLine = "end";

void appendField(std::string* text, const std::string& field) {
  for (char c : field) {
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
    const char meant = ++i < line.size() ? unescaped(line[i]) : '\0';
    if (meant == '\0') return false;
    fields->back() += meant;
  }
  return true;
}

}  // namespace

std::string journalText(const Journal& journal) {
  std::string text = kJournalFirstLine;
  text += '\n';
  auto line = [&](std::initializer_list<const std::string*> fields) {
    bool first = true;
    for (const std::string* field : fields) {
      if (!first) text += '\t';
      first = false;
      appendField(&text, *field);
    }
    text += '\n';
  };
  const std::string set = "set", first = "first", folder = "folder", file = "file";
  line({&set, &journal.set});
  if (journal.first) line({&first, &*journal.first});
  for (const std::string& other : journal.others) line({&folder, &other});
  for (const JournalEntry& entry : journal.entries) {
    line({&file, &entry.file, &entry.temporary, &entry.backup});
  }
  text += kLastLine;
  text += '\n';
  return text;
}

JournalLines splitJournal(const std::string& text) {
  JournalLines lines;
  std::vector<std::string> whole;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    whole.push_back(text.substr(start, end - start));
  }
  const bool ended = start == text.size();  // no last line without its end
  lines.firstWhole = !whole.empty();
  lines.first = lines.firstWhole ? whole.front() : text;
  lines.whole = ended && whole.size() >= 2 && whole.back() == kLastLine;
  const std::size_t stop = lines.whole ? whole.size() - 1 : whole.size();
  for (std::size_t i = 1; i < stop; ++i) {
    std::vector<std::string> fields;
    if (!splitLine(whole[i], &fields)) fields.clear();
    lines.facts.push_back(std::move(fields));
  }
  return lines;
}

bool addJournalLine(const std::vector<std::string>& fields, std::size_t index, Journal* journal) {
  if (fields.empty()) return false;
  const std::string& kind = fields.front();
  if (index == 0) {
    if (kind != "set" || fields.size() != 2 || fields[1].empty()) return false;
    journal->set = fields[1];
  } else if (kind == "file" && fields.size() == 4 && !fields[1].empty() && !fields[2].empty()) {
    journal->entries.push_back({fields[1], fields[2], fields[3]});
  } else if (kind == "first" && fields.size() == 2 && !journal->first && journal->others.empty() &&
             journal->entries.empty()) {
    journal->first = fields[1];
  } else if (kind == "folder" && fields.size() == 2 && !journal->first &&
             journal->entries.empty()) {
    journal->others.push_back(fields[1]);
  } else {
    return false;
  }
  return true;
}

std::optional<Journal> parseJournal(const std::string& text) {
  const JournalLines lines = splitJournal(text);
  if (!lines.whole || lines.first != kJournalFirstLine || lines.facts.empty()) return std::nullopt;
  Journal journal;
  for (std::size_t i = 0; i < lines.facts.size(); ++i) {
    if (!addJournalLine(lines.facts[i], i, &journal)) return std::nullopt;
  }
  return journal;
}

}  // namespace rxsplit
