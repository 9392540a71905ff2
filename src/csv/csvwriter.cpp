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

}  // namespace

void appendQuotedRecord(std::span<const std::string_view> fields, std::string* out) {
  // The fields the program writes are plain ASCII without a double quote.
  // Such a record is written by copying each field whole between its quotes
  // and checked afterwards in one pass over its bytes (a loop the compiler
  // runs many bytes at a time): it holds no byte above 0x7F and no quote
  // but its own. Any other record is written again, field by field.
  std::size_t size = fields.empty() ? 1 : fields.size() * 3;
  for (std::string_view field : fields) size += field.size();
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

  const auto* bytes = reinterpret_cast<const unsigned char*>(out->data() + start);
  unsigned char high = 0;
  std::size_t quotes = 0;
  for (std::size_t i = 0; i < size; ++i) {
    high |= bytes[i];
    quotes += bytes[i] == '"';
  }
  if (high < 0x80 && quotes == 2 * fields.size()) return;
  out->resize(start);
  appendQuotedFields(fields, out);
}

Error CsvWriter::writeRecord(std::span<const std::string_view> fields) {
  record_.clear();
  appendQuotedRecord(fields, &record_);
  return file_.write(record_);
}

}  // namespace rxsplit
