#pragma once
// Every operation that can fail gives its value or a failure text meant for a person.

#include <expected>
#include <string>
#include <utility>

namespace orvane {

template <class T>
using Result = std::expected<T, std::string>;

/// Success or a failure text.
using Status = Result<void>;

inline std::unexpected<std::string> failure(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

inline Status ok() { return {}; }

}  // namespace orvane

// Evaluates a Result; on failure returns its text from the enclosing function.
#define ORVANE_TRY_STATUS(expr)                                  \
  do {                                                           \
    auto orvane_try_result_ = (expr);                            \
    if (!orvane_try_result_) {                                   \
      return ::orvane::failure(std::move(orvane_try_result_).error()); \
    }                                                            \
  } while (false)

#define ORVANE_CONCAT_INNER(a, b) a##b
#define ORVANE_CONCAT(a, b) ORVANE_CONCAT_INNER(a, b)

// Binds the value of a Result to `decl`, or returns its failure text.
#define ORVANE_TRY(decl, expr)                                             \
  auto ORVANE_CONCAT(orvane_try_, __LINE__) = (expr);                      \
  if (!ORVANE_CONCAT(orvane_try_, __LINE__)) {                             \
    return ::orvane::failure(std::move(ORVANE_CONCAT(orvane_try_, __LINE__)).error()); \
  }                                                                        \
  decl = std::move(*ORVANE_CONCAT(orvane_try_, __LINE__))
