#pragma once
// A strict JSON reader (RFC 8259, UTF-8).
#include <string>
#include <string_view>
#include <variant>

#include "base/json_value.h"
#include "base/result.h"

namespace orvane::json {

/// Where and why reading stopped.
struct ParseError {
  std::string description;  // e.g. "expected value", "EOF while parsing a string"
  size_t line = 1;          // counted from 1
  size_t column = 0;        // bytes consumed on that line when the fault was found
  /// "{description} at line {line} column {column}"
  std::string text() const;
};

/// Reads exactly one JSON value; white space may follow it, nothing else. Nesting deeper
/// than 127 levels is "recursion limit exceeded". Strings must be valid UTF-8 and escaped
/// surrogates must come in pairs. Numbers are kept as text, so none loses precision; one too
/// large for a 64-bit float is "number out of range", reported where the number ends.
std::variant<Value, ParseError> parse(std::string_view text);

/// Reads and gives the failure as its text.
Result<Value> parse_or_text(std::string_view text);

}  // namespace orvane::json
