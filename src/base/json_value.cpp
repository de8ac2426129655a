/*
 * Answers type questions about a parsed JSON value by asking which alternative its variant holds.
 * The accessors return null on a type mismatch instead of throwing, and member lookup builds on
 * the object accessor, so it gives null for non-objects too.
 */
#include "base/json_value.h"

#include <ranges>

namespace orvane::json {

// Judges the spelling, not the value: "10" and "-0" pass, while "1.0" and "1e2" do not.
bool Number::is_integer() const { return text.find_first_of(".eE") == std::string::npos; }

bool Value::is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
bool Value::is_bool() const { return std::holds_alternative<bool>(storage_); }
bool Value::is_number() const { return std::holds_alternative<Number>(storage_); }
bool Value::is_string() const { return std::holds_alternative<std::string>(storage_); }
bool Value::is_array() const { return std::holds_alternative<std::shared_ptr<Array>>(storage_); }
bool Value::is_object() const { return std::holds_alternative<std::shared_ptr<Object>>(storage_); }

const bool* Value::as_bool() const { return std::get_if<bool>(&storage_); }
const Number* Value::as_number() const { return std::get_if<Number>(&storage_); }
const std::string* Value::as_string() const { return std::get_if<std::string>(&storage_); }

// The variant holds a shared_ptr, so it is unwrapped here. The result is borrowed, and copies of a
// Value share the same array.
const Array* Value::as_array() const {
  const auto* array = std::get_if<std::shared_ptr<Array>>(&storage_);
  return array ? array->get() : nullptr;
}

const Object* Value::as_object() const {
  const auto* object = std::get_if<std::shared_ptr<Object>>(&storage_);
  return object ? object->get() : nullptr;
}

// Linear in the number of members. The result points into the object's own storage, so it must not
// outlive that object.
const Value* Value::member(std::string_view name) const {
  const Object* object = as_object();
  if (!object) return nullptr;
  // Searching from the end makes a repeated name give its last value.
  for (const auto& [member_name, value] : std::views::reverse(*object)) {
    if (member_name == name) return &value;
  }
  return nullptr;
}

}  // namespace orvane::json
