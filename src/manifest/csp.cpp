/*
 * Rewrites a policy and its page together, so that the nonces in one match those in the other. The
 * policy text is split into directives, the script and style ones are extended in place, and the
 * list is joined into text again. Placeholders in the page give way to fresh numbers, and the same
 * numbers are handed to the directive. The caller's page string is changed directly.
 */
#include "manifest/csp.h"

#include <algorithm>

namespace orvane::manifest {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_ascii_space(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !is_ascii_space(text[end])) ++end;
    // Trailing white space leaves end equal to at, and no empty word is added.
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Gives every occurrence of `placeholder` in the page a nonce of its own and returns them in
// order of appearance.
Result<std::vector<std::string>> stamp_nonces(std::string& page, std::string_view placeholder,
                                              const NonceSource& nonces) {
  std::vector<std::string> made;
  for (size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    uint64_t nonce = TRY(nonces());
    made.push_back(std::to_string(nonce));
    page.replace(at, placeholder.size(), made.back());
    // Continues behind the inserted number: when a 22-character placeholder at offset 10 becomes
    // "42", the search resumes at 12.
    at += made.back().size();
  }
  return made;
}

}  // namespace

std::vector<CspDirective> parse_policy(std::string_view policy) {
  std::vector<CspDirective> directives;
  while (!policy.empty()) {
    size_t end = std::min(policy.find(';'), policy.size());
    auto words = split_words(policy.substr(0, end));
    if (!words.empty()) {
      CspDirective directive{.name = std::move(words.front())};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    // The last directive may lack a semicolon: end is then the full size, and the clamp keeps
    // remove_prefix within the view.
    policy.remove_prefix(std::min(end + 1, policy.size()));
  }
  return directives;
}

std::string write_policy(const std::vector<CspDirective>& directives) {
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
  }
  return text;
}

CspDirective* find_directive(std::vector<CspDirective>& directives, std::string_view name) {
  auto found = std::ranges::find(directives, name, &CspDirective::name);
  // Points into the caller's vector, so adding or removing directives can invalidate it. Names are
  // compared exactly, and the first match wins.
  return found == directives.end() ? nullptr : &*found;
}

void admit_inline(CspDirective& directive, const std::vector<std::string>& nonces,
                  const std::vector<std::string>& hash_sources) {
  if (nonces.empty() && hash_sources.empty()) return;
  if (std::ranges::find(directive.sources, "'self'") == directive.sources.end()) {
    directive.sources.emplace_back("'self'");
  }
  for (const auto& nonce : nonces) directive.sources.push_back("'nonce-" + nonce + "'");
  directive.sources.insert(directive.sources.end(), hash_sources.begin(), hash_sources.end());
}

Result<std::string> complete_policy(std::string_view policy, std::string& page,
                                    const std::vector<std::string>& script_hashes, const NonceSource& nonces) {
  auto directives = parse_policy(policy);
  // Without this directive the page's script placeholders stay as they are. With the policy
  // "script-src 'self'", one placeholder, nonce 7 and no hashes, the result is "script-src 'self'
  // 'nonce-7'".
  if (auto* scripts = find_directive(directives, "script-src")) {
    auto made = TRY(stamp_nonces(page, kScriptNoncePlaceholder, nonces));
    admit_inline(*scripts, made, script_hashes);
  }
  if (auto* styles = find_directive(directives, "style-src")) {
    auto made = TRY(stamp_nonces(page, kStyleNoncePlaceholder, nonces));
    admit_inline(*styles, made, {});
  }
  return write_policy(directives);
}

}  // namespace orvane::manifest
