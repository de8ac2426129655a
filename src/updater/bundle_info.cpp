/*
 * Takes a bundle's identifier and version out of its property list. Bytes with the binary
 * signature go to the binary reader and the rest are parsed as XML; both paths end in one check
 * that the two values were found. The XML path pulls tags from a reader that keeps a single
 * position in the text, and holds the names of the open elements on a stack to know when it stands
 * directly in the top dictionary. The first malformed construct it meets ends the parse with a
 * failure.
 */
#include "updater/bundle_info.h"

#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "os/bundle_layout.h"
#include "os/files.h"
#include "updater/binary_plist.h"

namespace orvane::updater {
namespace {

constexpr std::string_view kUnreadable = "the update's Info.plist is malformed";

// One piece of markup between angle brackets. Attributes are dropped, so `<plist version="1.0">`
// is just the name "plist".
struct Tag {
  std::string name;
  bool closing = false;
  bool self_closing = false;
};

// Appends the UTF-8 form of a code point given by a character reference.
bool append_code_point(std::string& out, uint32_t cp) {
  // Zero, the surrogate range and values past U+10FFFF are refused, as a reference to them stands
  // for no character XML allows.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  utf8::append(out, cp);
  return true;
}

// Takes what stands between "&" and ";". Gives false for an unknown name or a bad number, and then
// leaves `out` as it was.
bool decode_entity(std::string_view entity, std::string& out) {
  if (entity == "amp") return out += '&', true;
  if (entity == "lt") return out += '<', true;
  if (entity == "gt") return out += '>', true;
  if (entity == "quot") return out += '"', true;
  if (entity == "apos") return out += '\'', true;
  if (entity.size() < 2 || entity[0] != '#') return false;
  int base = 10;
  std::string_view digits = entity.substr(1);
  // "#x41" is read in base 16 and "#65" in base 10; both give "A". The size check above guarantees
  // at least one character after the "#".
  if (digits.front() == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  uint32_t cp = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
  // The whole text must be digits: "#x" alone, "#12z" and a number too large for 32 bits all fail
  // here.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return false;
  return append_code_point(out, cp);
}

// Walks the markup of a property list: tags, character data, and the constructs that
// carry no data (comments, the declaration, the document type).
class PlistReader {
 public:
  // Holds a view only, so the document must outlive the reader.
  explicit PlistReader(std::string_view xml) : xml_(xml) {}

  /// The next tag, after passing over comments, declarations and white space. Nothing at
  /// the end of the document; an error when character data stands between tags.
  Result<std::optional<Tag>> next_tag() {
    while (true) {
      skip_white_space();
      if (pos_ >= xml_.size()) return std::optional<Tag>();
      if (xml_[pos_] != '<') return failure(std::string(kUnreadable));
      // Comments have to be tried before the general "<!" case below, which would end `<!-- a > b
      // -->` at its first ">".
      if (skip_prefixed("<!--", "-->") || skip_prefixed("<?", "?>")) continue;
      // CDATA is character data, which may not stand between tags. Without this test the "<!" case
      // would silently pass over it.
      if (xml_.substr(pos_).starts_with("<![CDATA[")) return failure(std::string(kUnreadable));
      if (skip_prefixed("<!", ">")) continue;
      return read_tag();
    }
  }

  /// The character data up to the closing tag `name`, entities and CDATA sections decoded.
  Result<std::string> text_until_close(std::string_view name) {
    std::string text;
    while (pos_ < xml_.size()) {
      char c = xml_[pos_];
      if (c == '&') {
        // A bare "&" with no ";" after it is an error, not literal text.
        size_t semicolon = xml_.find(';', pos_);
        if (semicolon == std::string_view::npos || !decode_entity(xml_.substr(pos_ + 1, semicolon - pos_ - 1), text)) {
          return failure(std::string(kUnreadable));
        }
        pos_ = semicolon + 1;
      } else if (c != '<') {
        text += c;
        ++pos_;
      } else if (xml_.substr(pos_).starts_with("<![CDATA[")) {
        size_t end = xml_.find("]]>", pos_);
        if (end == std::string_view::npos) return failure(std::string(kUnreadable));
        // CDATA content is copied as it stands, with no entity decoding; 9 is the length of
        // `<![CDATA[`.
        text += xml_.substr(pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
      } else if (!skip_prefixed("<!--", "-->")) {
        Tag tag = TRY(read_tag());
        // Text elements hold no child elements, so the first tag met has to be the matching
        // closing one. It is consumed here and never reaches the caller.
        if (!tag.closing || tag.name != name) return failure(std::string(kUnreadable));
        return text;
      }
    }
    return failure(std::string(kUnreadable));
  }

 private:
  void skip_white_space() {
    while (pos_ < xml_.size() &&
           (xml_[pos_] == ' ' || xml_[pos_] == '\t' || xml_[pos_] == '\n' || xml_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool skip_prefixed(std::string_view open, std::string_view close) {
    if (!xml_.substr(pos_).starts_with(open)) return false;
    size_t end = xml_.find(close, pos_ + open.size());
    // With no closing mark the position moves to the end of the input. Inside text that ends in a
    // failure; between tags it reads as the end of the document.
    pos_ = end == std::string_view::npos ? xml_.size() : end + close.size();
    return true;
  }

  // Expects the position to be on "<" and leaves it just after the ">".
  Result<Tag> read_tag() {
    size_t end = xml_.find('>', pos_);
    if (end == std::string_view::npos) return failure(std::string(kUnreadable));
    std::string_view inside = xml_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    Tag tag;
    if (inside.starts_with('/')) {
      tag.closing = true;
      inside.remove_prefix(1);
    }
    if (inside.ends_with('/')) {
      tag.self_closing = true;
      inside.remove_suffix(1);
    }
    // When no white space follows the name, `name_end` is npos and substr takes all that is left.
    size_t name_end = inside.find_first_of(" \t\r\n");
    tag.name = std::string(inside.substr(0, name_end));
    if (tag.name.empty()) return failure(std::string(kUnreadable));
    return tag;
  }

  std::string_view xml_;
  size_t pos_ = 0;
};

// Accepts a dictionary inside `plist` or one that is the root itself. A nested dictionary makes
// the stack longer and so does not match.
bool is_top_level_dict(const std::vector<std::string>& open) {
  return (open.size() == 2 && open[0] == "plist" && open[1] == "dict") || (open.size() == 1 && open[0] == "dict");
}

// Only absence is a failure here: a member that is present with an empty string is accepted.
Result<BundleInfo> bundle_info_of(std::optional<std::string> identifier, std::optional<std::string> version) {
  if (!identifier) return failure("the update's Info.plist names no identifier");
  if (!version) return failure("the update's Info.plist names no version");
  return BundleInfo{std::move(*identifier), std::move(*version)};
}

Result<BundleInfo> parse_binary_info_plist(std::string_view bytes) {
  std::map<std::string, std::string> strings = TRY(binary_plist_strings(bytes));
  auto member = [&](const std::string& key) -> std::optional<std::string> {
    auto found = strings.find(key);
    if (found == strings.end()) return std::nullopt;
    return found->second;
  };
  return bundle_info_of(member("CFBundleIdentifier"), member("CFBundleShortVersionString"));
}

Result<BundleInfo> parse_xml_info_plist(std::string_view xml) {
  PlistReader reader(xml);
  std::vector<std::string> open;
  std::optional<std::string> identifier, version;
  std::optional<std::string> pending_key;
  while (true) {
    std::optional<Tag> tag = TRY(reader.next_tag());
    if (!tag) break;
    if (tag->closing) {
      // Closing tags must match the innermost open element, so `<dict><array></dict>` is
      // malformed.
      if (open.empty() || open.back() != tag->name) return failure(std::string(kUnreadable));
      open.pop_back();
      continue;
    }
    bool in_top_dict = is_top_level_dict(open);
    if (in_top_dict && tag->name == "key" && !tag->self_closing) {
      // The key waits for the value that follows. A second key in a row replaces the first.
      pending_key = TRY(reader.text_until_close("key"));
      continue;
    }
    // Whatever element comes next uses up the key, even one of another kind. In
    // `<key>CFBundleIdentifier</key><integer>5</integer><string>x</string>` the integer takes it,
    // so "x" is not mistaken for the identifier.
    std::optional<std::string> key = std::exchange(pending_key, std::nullopt);
    if (in_top_dict && tag->name == "string" && key) {
      std::string value;
      // `<string/>` is an empty value and has no closing tag to read up to.
      if (!tag->self_closing) {
        value = TRY(reader.text_until_close("string"));
      }
      // If a key occurs twice, the later value wins.
      if (*key == "CFBundleIdentifier") identifier = value;
      if (*key == "CFBundleShortVersionString") version = value;
      continue;
    }
    if (tag->self_closing) continue;
    // Values other than strings of the top dictionary are passed over whole; strings and
    // keys inside nested containers are read only to keep their markup balanced.
    if (tag->name == "string" || tag->name == "key" || tag->name == "integer" || tag->name == "real" ||
        tag->name == "date" || tag->name == "data") {
      TRY(reader.text_until_close(tag->name));
      continue;
    }
    // What remains is a container such as `dict` or `array`, which stays on the stack until its
    // closing tag.
    open.push_back(tag->name);
  }
  // Input that ends with elements still open is refused even when both values were already found.
  if (!open.empty()) return failure(std::string(kUnreadable));
  return bundle_info_of(std::move(identifier), std::move(version));
}

}  // namespace

Result<BundleInfo> parse_info_plist(std::string_view bytes) {
  if (is_binary_plist(bytes)) return parse_binary_info_plist(bytes);
  return parse_xml_info_plist(bytes);
}

Result<BundleInfo> read_bundle_info(const std::string& bundle) {
  auto xml = os::read_file(os::bundle::info_plist(bundle));
  if (!xml)
    return failure(xml.error().with_text("the update's Info.plist cannot be read (" + xml.error().text() + ")"));
  return parse_info_plist(*xml);
}

}  // namespace orvane::updater
