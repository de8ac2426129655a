#include "inline_scripts.h"

#include <algorithm>
#include <cctype>

namespace orvane::asset_compiler {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// An attribute named "src" stands after white space and before "=", white space or the tag's end.
bool has_source_attribute(std::string_view attributes) {
  for (size_t at = attributes.find("src"); at != std::string_view::npos; at = attributes.find("src", at + 1)) {
    bool starts = at > 0 && is_space(attributes[at - 1]);
    size_t after = at + 3;
    bool ends = after == attributes.size() || attributes[after] == '=' || is_space(attributes[after]) ||
                attributes[after] == '/';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
  // Tag names and attribute names are matched without regard to case, as HTML does; the
  // script text itself is taken from the original.
  std::string folded = lower(html);
  std::vector<std::string> scripts;
  size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    size_t name_end = at + 7;
    if (name_end < folded.size() && !is_space(folded[name_end]) && folded[name_end] != '>') {
      at = name_end;
      continue;
    }
    size_t tag_end = folded.find('>', name_end);
    if (tag_end == std::string::npos) break;
    size_t close = folded.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_source_attribute(std::string_view(folded).substr(name_end, tag_end - name_end))) {
      scripts.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    at = close + 8;
  }
  return scripts;
}

}  // namespace orvane::asset_compiler
