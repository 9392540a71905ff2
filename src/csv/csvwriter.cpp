#include "csv/csvwriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The size of the quoted form of `fields` if each is plain (no double quote,
// no byte above 0x7F): the fields, two quotes around each, a comma between
// two, the line feed.
std::size_t recordSize(std::span<const std::string_view> fields) {
  std::size_t size = fields.empty() ? 1 : fields.size() * 3;
  for (std::string_view field : fields) size += field.size();
  return size;
}

// Writes at `out` the recordSize() bytes of the quoted form of `fields` as if
// each were plain: each field whole between quotes.
void writeAsPlainRecord(std::span<const std::string_view> fields, char* out) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) *out++ = ',';
    first = false;
    *out++ = '"';
    out = std::copy(field.begin(), field.end(), out);
    *out++ = '"';
  }
  *out = '\n';
}

// Whether the text writeAsPlainRecord made of `fieldCount` fields holds no
// byte above 0x7F and no quote but the two around each field: then the
// fields were plain and the text is their quoted form. Eight bytes at a
// time, since the fields the program writes are plain.
bool isPlainRecord(const char* text, std::size_t size, std::size_t fieldCount) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  // The high bit of each byte that is zero, exactly (no borrow between bytes).
  auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLows) + kLows) | x | kLows); };
  std::uint64_t high = 0;
  std::size_t quotes = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    high |= word;
    // One per quote in each byte; the product's top byte is their sum.
    quotes += static_cast<std::size_t>(((zeroBytes(word ^ (kOnes * '"')) >> 7) * kOnes) >> 56);
  }
  for (; i < size; ++i) {
    high |= static_cast<unsigned char>(text[i]);
    quotes += text[i] == '"';
  }
  return (high & ~kLows) == 0 && quotes == 2 * fieldCount;
}

}  // namespace

bool isPlainField(std::string_view field) { return isPlainRecord(field.data(), field.size(), 0); }

void appendQuotedRecord(std::span<const std::string_view> fields, std::string* out) {
  // The record is written as if plain, checked, and written again field by
  // field if it was not.
  const std::size_t size = recordSize(fields);
  const std::size_t start = out->size();
  out->resize(start + size);
  writeAsPlainRecord(fields, out->data() + start);
  if (isPlainRecord(out->data() + start, size, fields.size())) return;
  out->resize(start);
  appendQuotedFields(fields, out);
}

Error CsvWriter::writeRecord(std::span<const std::string_view> fields) {
  // A record of plain fields goes straight into the sink's span when it
  // fits there; any other goes through a string of its own.
  const std::size_t size = recordSize(fields);
  if (char* at = sink_.room(size)) {
    writeAsPlainRecord(fields, at);
    if (isPlainRecord(at, size, fields.size())) {
      sink_.added(size);
      return {};
    }
  }
  record_.clear();
  appendQuotedRecord(fields, &record_);
  return sink_.write(record_);
}

Error CsvWriter::writePlainRecord(std::span<const std::string_view> fields) {
  const std::size_t size = recordSize(fields);
  if (char* at = sink_.room(size)) {
    writeAsPlainRecord(fields, at);
    sink_.added(size);
    return {};
  }
  record_.resize(size);
  writeAsPlainRecord(fields, record_.data());
  return sink_.write(record_);
}

}  // namespace rxsplit
