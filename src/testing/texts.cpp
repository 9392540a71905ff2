/*
 * Makes the texts of single fields in two ways. The DIN, quantity and transaction number go
 * through the program's own formatters, the first two inside a sale whose other fields are zero;
 * the date and invoice texts are built here from plain digits and std::to_string.
 */
#include "testing/texts.h"

#include "output/saletexts.h"
#include "perioddate/perioddate.h"
#include "report/transactionnumbers.h"

namespace rxsplit {

std::string dinText(std::int64_t din) {
  SaleTexts texts;
  texts.set(sale{0, 0, din, 0, TransactionNumber::whole(0)});
  return std::string(texts.din());
}

std::string quantityText(double quantity) {
  SaleTexts texts;
  texts.set(sale{0, 0, 0, quantity, TransactionNumber::whole(0)});
  return std::string(texts.quantity());
}

std::string rxNumText(TransactionNumber number) {
  char text[TransactionNumber::kMaxTextSize];
  return std::string(text, number.writeText(text));
}

std::string periodDateText(std::chrono::year_month_day date) {
  std::string text = "0000-00-00";
  auto put = [&text](std::size_t end, unsigned value) {
    // Fills digits leftwards from `end` over the zeros already there, so unused places stay
    // padded: month 3 with `end` 6 gives "03".
    for (std::size_t i = end; value != 0; --i, value /= 10)
      text[i] = static_cast<char>('0' + value % 10);
  };
  // The remainders limit the digits to the width of each field, so none overwrites a hyphen.
  put(3, static_cast<unsigned>(static_cast<int>(date.year())) % 10000);
  put(6, static_cast<unsigned>(date.month()) % 100);
  put(9, static_cast<unsigned>(date.day()) % 100);
  return text;
}

std::string invoiceBaseText(std::string_view storeNum, int dayNum, std::int64_t din) {
  std::string dinText = std::to_string(din);
  if (dinText.size() < 2) dinText.insert(0, 1, '0');
  // For example, "12", day 60 and DIN 2051296 give "126096".
  std::string out(storeNum);
  out += std::to_string(dayNum);
  out += dinText.substr(dinText.size() - 2);
  return out;
}

Error storeInvoiceBaseText(std::int64_t idin, std::chrono::year_month_day dispDate,
                           std::string_view storeName, std::string* txNum) {
  std::string storeNum;
  // On failure `*txNum` keeps its previous value.
  if (Error err = convertStringToDigits(storeName, &storeNum)) return err;
  *txNum = invoiceBaseText(storeNum, dayOfYear(dispDate), idin);
  return {};
}

}  // namespace rxsplit
