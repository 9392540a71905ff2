#include "csv/csvwriter.h"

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

}  // namespace

void appendQuotedRecord(std::span<const std::string_view> fields, std::string* out) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out->push_back(',');
    first = false;
    appendQuotedField(field, out);
  }
  out->push_back('\n');
}

Error CsvWriter::writeRecord(std::span<const std::string_view> fields) {
  record_.clear();
  appendQuotedRecord(fields, &record_);
  return file_.write(record_);
}

}  // namespace rxsplit
