#pragma once
// A strict JSON reader (RFC 8259, UTF-8) and a small compact writer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace orvane::json {

class Value;
using Array = std::vector<Value>;
/// Members in document order; a repeated name keeps its last value on lookup.
using Object = std::vector<std::pair<std::string, Value>>;

/// A number keeps its source text, so callers can apply their own rules (integer only,
/// no exponent, range) without losing precision.
struct Number {
  std::string text;
  bool is_integer() const;  // no fraction and no exponent
};

class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, Number, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>>;
  Value() : storage_(nullptr) {}
  explicit Value(Storage storage) : storage_(std::move(storage)) {}

  bool is_null() const;
  bool is_bool() const;
  bool is_number() const;
  bool is_string() const;
  bool is_array() const;
  bool is_object() const;

  const bool* as_bool() const;
  const Number* as_number() const;
  const std::string* as_string() const;
  const Array* as_array() const;
  const Object* as_object() const;

  /// The member `name` of an object (matched exactly), or null when absent or not an object.
  const Value* member(std::string_view name) const;

 private:
  Storage storage_;
};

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
/// surrogates must come in pairs. Numbers are kept as text, so no number is out of range.
std::variant<Value, ParseError> parse(std::string_view text);

/// Reads and gives the failure as its text.
Result<Value> parse_or_text(std::string_view text);

/// `text` as a JSON string literal: quotes and backslashes escaped, \b \t \n \f \r, other
/// characters below U+0020 as \u00xx (lower-case hex), everything else unchanged. Fails
/// when `text` is not valid UTF-8.
Result<std::string> quote(std::string_view text);

/// An object whose members all hold strings, written with no white space, e.g.
/// {"version":"0.2.5"}. Fails when a name or value is not valid UTF-8.
Result<std::string> write_compact_object(const std::vector<std::pair<std::string, std::string>>& string_members);

}  // namespace orvane::json
