#pragma once
// A JSON document as the strict reader gives it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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
  using Storage =
      std::variant<std::nullptr_t, bool, Number, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>>;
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

}  // namespace orvane::json
