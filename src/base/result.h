#pragma once
// Every operation that can fail gives its value or an Error: a text meant for a person, a
// kind that code may branch on, and, where a system call caused it, the call, the path it
// was given and the system's error number.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <ostream>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace orvane {

enum class ErrorKind {
  /// A system call failed; `os_error()` holds its number.
  system,
  /// Input that does not have the required form (JSON, Base64, URL, signature text, …).
  malformed,
  /// An entry of the file system is not of the kind asked for: a folder, a FIFO or a device
  /// where a regular file must be.
  not_regular_file,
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

  /// A failed system call: `call` is its name ("open", "rename"), `path` the path it was
  /// given (empty for none) and `text` the system's description of `os_error`.
  static Error from_syscall(std::string call, int os_error, std::string text, std::string path = {}) {
    Error error(ErrorKind::system, std::move(text), os_error);
    error.call_ = std::move(call);
    error.path_ = std::move(path);
    return error;
  }

  /// A failed call that reports no error number, as the dynamic loader's: its own text,
  /// the call and what it was given.
  static Error from_call(std::string call, std::string text, std::string path = {}) {
    Error error(ErrorKind::other, std::move(text));
    error.call_ = std::move(call);
    error.path_ = std::move(path);
    return error;
  }

  ErrorKind kind() const { return kind_; }
  /// The system's error number, or 0 when no system call caused this.
  int os_error() const { return os_error_; }
  const std::string& text() const { return text_; }
  /// The system call that failed, and the path it was given; empty when not known.
  const std::string& call() const { return call_; }
  const std::string& path() const { return path_; }

  /// The same failure told with another text, as when a caller adds where it happened.
  Error with_text(std::string text) const {
    Error error = *this;
    error.text_ = std::move(text);
    return error;
  }

  /// Tests and logs compare and print failures by what a person would read.
  friend bool operator==(const Error& error, std::string_view text) { return error.text_ == text; }
  friend std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.text_; }

 private:
  ErrorKind kind_;
  int os_error_;
  std::string text_;
  std::string call_;
  std::string path_;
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

/// Ends the program for a failure that cannot happen: a fault of the program itself, which
/// no caller could handle. What failed and where go to the standard error stream first.
[[noreturn]] inline void must_have_succeeded(const char* expression, const Error& error,
                                             std::source_location where = std::source_location::current()) {
  std::fprintf(stderr, "%s:%u: %s failed: %s%s%s%s%s\n", where.file_name(), static_cast<unsigned>(where.line()),
               expression, error.text().c_str(), error.call().empty() ? "" : " (", error.call().c_str(),
               error.path().empty() ? "" : " ", (error.path() + (error.call().empty() ? "" : ")")).c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace orvane

// The value of a Result, or a return of its failure from the enclosing function; one
// expression, so it can stand wherever the value is wanted: `auto text = TRY(read(path));`.
#define TRY(...)                                                                              \
  __extension__({                                                                             \
    auto orvane_try_result_ = (__VA_ARGS__);                                                  \
    if (!orvane_try_result_) return ::orvane::failure(std::move(orvane_try_result_).error()); \
    *std::move(orvane_try_result_);                                                           \
  })

// The value of a Result that cannot fail where it is used; a failure ends the program with
// the expression and its error, as a broken assumption must not go on unnoticed.
#define MUST(...)                                                                                       \
  __extension__({                                                                                       \
    auto orvane_must_result_ = (__VA_ARGS__);                                                           \
    if (!orvane_must_result_) ::orvane::must_have_succeeded(#__VA_ARGS__, orvane_must_result_.error()); \
    *std::move(orvane_must_result_);                                                                    \
  })
