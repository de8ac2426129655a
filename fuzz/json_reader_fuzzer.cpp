// The JSON reader on any bytes. A document it accepts is written back with the project's
// own string quoting and the numbers' source texts and must read again as the same value;
// a refusal must point inside the text. Its verdicts are also compared with another reader
// over the whole corpus by run-fuzzers, which calls json_verdicts.
#include <algorithm>
#include <string>
#include <variant>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/utf8.h"
#include "fuzz_check.h"

namespace orvane::fuzz {
namespace {

std::string quoted(const std::string& text) {
  Result<std::string> literal = json::quote(text);
  FUZZ_CHECK(literal.has_value());
  return *literal;
}

std::string write(const json::Value& value) {
  if (value.is_null()) return "null";
  if (const bool* flag = value.as_bool()) return *flag ? "true" : "false";
  if (const json::Number* number = value.as_number()) return number->text;
  if (const std::string* text = value.as_string()) {
    FUZZ_CHECK(utf8::is_valid(*text));
    return quoted(*text);
  }
  std::string out;
  if (const json::Array* items = value.as_array()) {
    out = "[";
    for (const json::Value& item : *items) out += (out.size() > 1 ? "," : "") + write(item);
    return out + "]";
  }
  const json::Object* members = value.as_object();
  FUZZ_CHECK(members != nullptr);
  out = "{";
  for (const auto& [name, member] : *members) out += (out.size() > 1 ? "," : "") + quoted(name) + ":" + write(member);
  return out + "}";
}

bool same(const json::Value& a, const json::Value& b) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  if (a.is_bool() || b.is_bool()) return a.is_bool() && b.is_bool() && *a.as_bool() == *b.as_bool();
  if (a.is_number() || b.is_number())
    return a.is_number() && b.is_number() && a.as_number()->text == b.as_number()->text;
  if (a.is_string() || b.is_string()) return a.is_string() && b.is_string() && *a.as_string() == *b.as_string();
  if (a.is_array() || b.is_array()) {
    return a.is_array() && b.is_array() &&
           std::ranges::equal(*a.as_array(), *b.as_array(), [](const auto& x, const auto& y) { return same(x, y); });
  }
  return std::ranges::equal(*a.as_object(), *b.as_object(), [](const auto& x, const auto& y) {
    return x.first == y.first && same(x.second, y.second);
  });
}

}  // namespace
}  // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::string_view text = fuzz::as_text(data, size);
  auto result = json::parse(text);
  Result<json::Value> as_text = json::parse_or_text(text);
  if (const auto* error = std::get_if<json::ParseError>(&result)) {
    FUZZ_CHECK(!as_text && as_text.error() == error->text());
    FUZZ_CHECK(error->line >= 1 && error->line <= 1 + static_cast<size_t>(std::ranges::count(text, '\n')));
    FUZZ_CHECK(error->column <= size);
    return 0;
  }
  FUZZ_CHECK(as_text.has_value());
  const json::Value& value = std::get<json::Value>(result);
  const std::string written = fuzz::write(value);
  auto again = json::parse(written);
  FUZZ_CHECK(std::holds_alternative<json::Value>(again));
  FUZZ_CHECK(fuzz::same(value, std::get<json::Value>(again)));
  return 0;
}
