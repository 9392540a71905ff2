#include "csv/csvwriter.h"

#include <algorithm>
#include <cstddef>

#include "text/utf8.h"

namespace rxsplit {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void appendQuotedField(std::string_view field, std::string* out) {
  out->push_back('"');
  while (!field.empty()) {
    // ASCII other than the quote goes out as it is; take such runs whole.
    std::size_t run = 0;
    while (run < field.size() && static_cast<unsigned char>(field[run]) < 0x80 &&
           field[run] != '"') {
      ++run;
    }
    if (run > 0) {
      out->append(field.substr(0, run));
      field.remove_prefix(run);
      continue;
    }
    if (field.front() == '"') {
      out->append("\"\"");
      field.remove_prefix(1);
      continue;
    }
    char32_t ignored;
    std::size_t length = decodeUtf8(field, 0, &ignored);
    if (length == 0) {
      out->append(kReplacement);
      field.remove_prefix(1);
    } else {
      out->append(field.substr(0, length));
      field.remove_prefix(length);
    }
  }
  out->push_back('"');
}

void appendQuotedFields(std::span<const std::string_view> fields, std::string* out) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out->push_back(',');
    first = false;
    appendQuotedField(field, out);
  }
  out->push_back('\n');
}

// ASCII without a double quote is written as it is.
bool isPlain(std::string_view field) {
  unsigned char special = 0;
  for (char c : field) {
    auto u = static_cast<unsigned char>(c);
    special |= static_cast<unsigned char>(u | (u == '"' ? 0x80 : 0));
  }
  return special < 0x80;
}

}  // namespace

void appendQuotedRecord(std::span<const std::string_view> fields, std::string* out) {
  // The fields the program writes are plain: such a record's size is known
  // beforehand, and its fields are copied whole.
  std::size_t size = 1;
  bool plain = true;
  for (std::string_view field : fields) {
    size += field.size() + 3;
    plain = plain && isPlain(field);
  }
  if (plain) {
    if (!fields.empty()) --size;  // no comma before the first field
    const std::size_t start = out->size();
    out->resize(start + size);
    char* at = out->data() + start;
    bool first = true;
    for (std::string_view field : fields) {
      if (!first) *at++ = ',';
      first = false;
      *at++ = '"';
      at = std::copy(field.begin(), field.end(), at);
      *at++ = '"';
    }
    *at = '\n';
    return;
  }
  appendQuotedFields(fields, out);
}

Error CsvWriter::writeRecord(std::span<const std::string_view> fields) {
  record_.clear();
  appendQuotedRecord(fields, &record_);
  return file_.write(record_);
}

}  // namespace rxsplit
