#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace rxsplit {

/// The error value every fallible operation returns: absent, or present
/// with one message text. The text may be empty: the operator declining the
/// only report is an error with nothing to add. Operations pass the first
/// error they meet up unchanged; only main reports it.
class [[nodiscard]] Error {
 public:
  /// No error.
  Error() = default;

  /// An error carrying `message` (possibly empty).
  static Error failure(std::string message) {
    Error error;
    error.failed_ = true;
    error.message_ = std::move(message);
    return error;
  }

  /// "OPERATION NAME: REASON", the reason being the system's text for `errnum`,
  /// e.g. "open CentralSales.csv: Permission denied".
  static Error system(std::string_view operation, std::string_view name, int errnum) {
    std::string message;
    message.append(operation).append(" ").append(name).append(": ");
    message.append(std::generic_category().message(errnum));
    return failure(std::move(message));
  }

  explicit operator bool() const noexcept { return failed_; }
  const std::string& message() const noexcept { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};

}  // namespace rxsplit
