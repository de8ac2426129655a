// The strict JSON reader. Its failure descriptions and positions follow the conventions of
// the most widely used Rust JSON reader, because the update log shows them to people who
// compare them with that reader's output: a fault found while looking at a byte counts that
// byte as consumed; a fault found after taking a byte counts up to that byte.
#include "base/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <expected>
#include <optional>

#include "base/utf8.h"

namespace orvane::json {
namespace {

// Containers may nest this deep; one more is "recursion limit exceeded".
constexpr int kMaxDepth = 127;

struct Fault {
  const char* description;
  size_t consumed;  // bytes of the whole text consumed when the fault was found
};

template <class T>
using Step = std::expected<T, Fault>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a well-formed JSON number is too large in magnitude for a 64-bit float, which is
// how numbers are read where they are used. Numbers too small to tell from zero still read
// (as zero), as the reference reader has them.
bool overflows_a_double(std::string_view number) {
  double value = 0;
  std::string_view unsigned_number = number.starts_with('-') ? number.substr(1) : number;
  auto [end, error] = std::from_chars(unsigned_number.data(), unsigned_number.data() + unsigned_number.size(), value);
  if (error != std::errc::result_out_of_range) return false;
  // Out of range either way; it overflowed when the first significant digit stands at or
  // above the units place once the exponent is applied.
  const size_t exponent_mark = unsigned_number.find_first_of("eE");
  std::string_view digits = unsigned_number.substr(0, exponent_mark);
  long long exponent = 0;
  if (exponent_mark != std::string_view::npos) {
    std::string_view written = unsigned_number.substr(exponent_mark + 1);
    bool negative = written.starts_with('-');
    if (written.starts_with('-') || written.starts_with('+')) written.remove_prefix(1);
    for (char digit : written) {
      exponent = std::min<long long>(exponent * 10 + (digit - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  const size_t point = std::min(digits.find('.'), digits.size());
  const size_t first_significant = digits.find_first_of("123456789");
  if (first_significant == std::string_view::npos) return false;
  long long place = first_significant < point ? static_cast<long long>(point - first_significant) - 1
                                              : -static_cast<long long>(first_significant - point);
  return place + exponent >= 0;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Step<Value> read_document() {
    auto value = read_value();
    if (!value) return value;
    if (skip_white_space()) return std::unexpected(at_next("trailing characters"));
    return value;
  }

 private:
  std::optional<char> peek() const {
    if (index_ == text_.size()) return std::nullopt;
    return text_[index_];
  }

  std::optional<char> take() {
    if (index_ == text_.size()) return std::nullopt;
    return text_[index_++];
  }

  std::optional<char> skip_white_space() {
    while (auto c = peek()) {
      if (*c != ' ' && *c != '\n' && *c != '\t' && *c != '\r') return c;
      ++index_;
    }
    return std::nullopt;
  }

  // A fault about what has been taken so far.
  Fault here(const char* description) const { return {description, index_}; }

  // A fault about the byte being looked at, which then counts as consumed.
  Fault at_next(const char* description) const { return {description, std::min(text_.size(), index_ + 1)}; }

  Step<Value> read_value() {
    auto next = skip_white_space();
    if (!next) return std::unexpected(at_next("EOF while parsing a value"));
    switch (*next) {
      case 'n':
        return read_literal("null", Value());
      case 't':
        return read_literal("true", Value(true));
      case 'f':
        return read_literal("false", Value(false));
      case '"': {
        ++index_;
        auto text = read_string();
        if (!text) return std::unexpected(text.error());
        return Value(std::move(*text));
      }
      case '[':
        return read_nested(&Reader::read_array);
      case '{':
        return read_nested(&Reader::read_object);
      default:
        if (*next == '-' || is_digit(*next)) return read_number();
        return std::unexpected(at_next("expected value"));
    }
  }

  Step<Value> read_literal(std::string_view word, Value value) {
    ++index_;
    for (char expected : word.substr(1)) {
      auto c = take();
      if (!c) return std::unexpected(here("EOF while parsing a value"));
      if (*c != expected) return std::unexpected(here("expected ident"));
    }
    return value;
  }

  Step<Value> read_nested(Step<Value> (Reader::*read_container)()) {
    if (depth_ == kMaxDepth) return std::unexpected(at_next("recursion limit exceeded"));
    ++depth_;
    ++index_;
    auto value = (this->*read_container)();
    --depth_;
    return value;
  }

  Step<Value> read_number() {
    const size_t start = index_;
    if (peek() == '-') ++index_;
    auto first = take();
    if (!first) return std::unexpected(here("EOF while parsing a value"));
    if (*first == '0') {
      if (auto c = peek(); c && is_digit(*c)) return std::unexpected(at_next("invalid number"));
    } else if (is_digit(*first)) {
      skip_digits();
    } else {
      return std::unexpected(here("invalid number"));
    }
    if (peek() == '.') {
      ++index_;
      if (skip_digits() == 0) {
        return std::unexpected(at_next(peek() ? "invalid number" : "EOF while parsing a value"));
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      ++index_;
      if (peek() == '+' || peek() == '-') ++index_;
      auto c = take();
      if (!c) return std::unexpected(here("EOF while parsing a value"));
      if (!is_digit(*c)) return std::unexpected(here("invalid number"));
      skip_digits();
    }
    std::string_view number = text_.substr(start, index_ - start);
    if (overflows_a_double(number)) return std::unexpected(here("number out of range"));
    return Value(Number{std::string(number)});
  }

  size_t skip_digits() {
    const size_t start = index_;
    while (auto c = peek()) {
      if (!is_digit(*c)) break;
      ++index_;
    }
    return index_ - start;
  }

  // Reads the rest of a string whose opening quote has been taken.
  Step<std::string> read_string() {
    std::string text;
    while (true) {
      auto c = take();
      if (!c) return std::unexpected(here("EOF while parsing a string"));
      if (*c == '"') break;
      if (*c == '\\') {
        if (auto escaped = read_escape(text); !escaped) return std::unexpected(escaped.error());
      } else if (static_cast<unsigned char>(*c) < 0x20) {
        return std::unexpected(here("control character (\\u0000-\\u001F) found while parsing a string"));
      } else {
        text += *c;
      }
    }
    // Escapes always add whole characters, so checking the result checks the raw bytes.
    if (!utf8::is_valid(text)) return std::unexpected(here("invalid unicode code point"));
    return text;
  }

  Step<void> read_escape(std::string& text) {
    auto c = take();
    if (!c) return std::unexpected(here("EOF while parsing a string"));
    switch (*c) {
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case '/':
        text += '/';
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'u':
        return read_unicode_escape(text);
      default:
        return std::unexpected(here("invalid escape"));
    }
    return {};
  }

  // A trailing surrogate on its own is reported with the same description as a leading
  // one, as the reader whose messages these are does.
  Step<void> read_unicode_escape(std::string& text) {
    auto unit = read_hex_digits();
    if (!unit) return std::unexpected(unit.error());
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      return std::unexpected(here("lone leading surrogate in hex escape"));
    }
    if (*unit < 0xD800 || *unit > 0xDBFF) {
      utf8::append(text, *unit);
      return {};
    }
    for (char expected : {'\\', 'u'}) {
      auto c = take();
      if (!c) return std::unexpected(here("EOF while parsing a string"));
      if (*c != expected) return std::unexpected(here("unexpected end of hex escape"));
    }
    auto trailing = read_hex_digits();
    if (!trailing) return std::unexpected(trailing.error());
    if (*trailing < 0xDC00 || *trailing > 0xDFFF) {
      return std::unexpected(here("lone leading surrogate in hex escape"));
    }
    utf8::append(text, 0x10000 + ((static_cast<uint32_t>(*unit) - 0xD800) << 10) + (*trailing - 0xDC00));
    return {};
  }

  Step<uint16_t> read_hex_digits() {
    if (text_.size() - index_ < 4) {
      index_ = text_.size();
      return std::unexpected(here("EOF while parsing a string"));
    }
    uint16_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[index_++]);
      if (digit < 0) return std::unexpected(here("invalid escape"));
      unit = static_cast<uint16_t>(unit * 16 + digit);
    }
    return unit;
  }

  // Reads the rest of an array whose opening bracket has been taken.
  Step<Value> read_array() {
    auto items = std::make_shared<Array>();
    while (true) {
      auto next = skip_white_space();
      if (!next) return std::unexpected(at_next("EOF while parsing a list"));
      if (*next == ']') break;
      if (!items->empty()) {
        if (*next != ',') return std::unexpected(at_next("expected `,` or `]`"));
        ++index_;
        auto after = skip_white_space();
        if (!after) return std::unexpected(at_next("EOF while parsing a value"));
        if (*after == ']') return std::unexpected(at_next("trailing comma"));
      }
      auto item = read_value();
      if (!item) return item;
      items->push_back(std::move(*item));
    }
    ++index_;
    return Value(std::move(items));
  }

  // Reads the rest of an object whose opening brace has been taken.
  Step<Value> read_object() {
    auto members = std::make_shared<Object>();
    while (true) {
      auto next = skip_white_space();
      if (!next) return std::unexpected(at_next("EOF while parsing an object"));
      if (*next == '}') break;
      if (!members->empty()) {
        if (*next != ',') return std::unexpected(at_next("expected `,` or `}`"));
        ++index_;
        next = skip_white_space();
        if (!next) return std::unexpected(at_next("EOF while parsing a value"));
        if (*next == '}') return std::unexpected(at_next("trailing comma"));
      }
      if (*next != '"') return std::unexpected(at_next("key must be a string"));
      ++index_;
      auto name = read_string();
      if (!name) return std::unexpected(name.error());
      auto colon = skip_white_space();
      if (!colon) return std::unexpected(at_next("EOF while parsing an object"));
      if (*colon != ':') return std::unexpected(at_next("expected `:`"));
      ++index_;
      auto value = read_value();
      if (!value) return value;
      members->emplace_back(std::move(*name), std::move(*value));
    }
    ++index_;
    return Value(std::move(members));
  }

  std::string_view text_;
  size_t index_ = 0;
  int depth_ = 0;
};

ParseError error_at(std::string_view text, const Fault& fault) {
  ParseError error{fault.description};
  const std::string_view consumed = text.substr(0, fault.consumed);
  const size_t last_line_feed = consumed.rfind('\n');
  error.line = 1 + static_cast<size_t>(std::ranges::count(consumed, '\n'));
  error.column = last_line_feed == std::string_view::npos ? consumed.size() : consumed.size() - last_line_feed - 1;
  return error;
}

}  // namespace

std::variant<Value, ParseError> parse(std::string_view text) {
  auto value = Reader(text).read_document();
  if (!value) return error_at(text, value.error());
  return std::move(*value);
}

Result<Value> parse_or_text(std::string_view text) {
  auto result = parse(text);
  if (auto* error = std::get_if<ParseError>(&result)) return failure(error->text());
  return std::get<Value>(std::move(result));
}

std::string ParseError::text() const {
  return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace orvane::json
