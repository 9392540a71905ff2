#include "csvout/csvwriter.h"

#include <cstddef>

namespace rxsplit {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// The length of the valid UTF-8 sequence at the start of `s`, or 0 when its
/// first byte does not begin one (a stray continuation byte, an overlong
/// form, a surrogate, a value above U+10FFFF, or a cut-off sequence).
std::size_t validSequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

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
    std::size_t length = validSequenceLength(field);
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
