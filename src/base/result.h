#pragma once
// Every operation that can fail gives its value or an Error: a text meant for a person, a
// kind that code may branch on, and the system's error number where one caused it.
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace orvane {

enum class ErrorKind {
  /// A system call failed; `os_error()` holds its number.
  system,
  /// Input that does not have the required form (JSON, Base64, URL, signature text, …).
  malformed,
  /// Well-formed input that is refused: a bad signature, another application's bundle.
  rejected,
  /// A program we started ended unsuccessfully.
  tool,
  /// Anything else; the text says what.
  other,
};

class Error {
 public:
  Error(ErrorKind kind, std::string text, int os_error = 0)
      : kind_(kind), os_error_(os_error), text_(std::move(text)) {}

  ErrorKind kind() const { return kind_; }
  /// The system's error number, or 0 when no system call caused this.
  int os_error() const { return os_error_; }
  const std::string& text() const { return text_; }

  /// The same failure told with another text, as when a caller adds where it happened.
  Error with_text(std::string text) const { return Error(kind_, std::move(text), os_error_); }

  /// Tests and logs compare and print failures by what a person would read.
  friend bool operator==(const Error& error, std::string_view text) { return error.text_ == text; }
  friend std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.text_; }

 private:
  ErrorKind kind_;
  int os_error_;
  std::string text_;
};

template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
};

/// Success or a failure.
using Status = Result<void>;

inline std::unexpected<Error> failure(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> failure(std::string text) { return failure(Error(ErrorKind::other, std::move(text))); }
inline std::unexpected<Error> failure(ErrorKind kind, std::string text) {
  return failure(Error(kind, std::move(text)));
}

inline Status ok() { return {}; }

}  // namespace orvane

// The value of a Result, or a return of its failure from the enclosing function; one
// expression, so it can stand wherever the value is wanted: `auto text = TRY(read(path));`.
#define TRY(...)                                                                      \
  __extension__({                                                                     \
    auto orvane_try_result_ = (__VA_ARGS__);                                          \
    if (!orvane_try_result_) return ::orvane::failure(std::move(orvane_try_result_).error()); \
    *std::move(orvane_try_result_);                                                   \
  })
