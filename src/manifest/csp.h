#pragma once
// Content security policies as the asset server completes them for each response.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::manifest {

/// Where nonces come from: one random unsigned 64-bit number per call.
using NonceSource = std::function<Result<uint64_t>()>;

/// Tokens a page carries in place of the nonce of its inline style and script elements; each
/// occurrence is replaced by a fresh nonce on every response.
inline constexpr std::string_view kStyleNoncePlaceholder = "__ORVANE_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__ORVANE_SCRIPT_NONCE__";

/// One directive of a policy: its name and its source expressions, in order.
struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

/// Splits a policy text at ";" into directives and each directive at ASCII white space into
/// its name and sources. Empty directives are dropped.
std::vector<CspDirective> parse_policy(std::string_view policy);

/// Writes directives back as "name source source; name source".
std::string write_policy(const std::vector<CspDirective>& directives);

/// The directive named `name`, or null.
CspDirective* find_directive(std::vector<CspDirective>& directives, std::string_view name);

/// When there is at least one nonce or hash, adds to the directive, in this order: "'self'"
/// unless it is already listed, "'nonce-{n}'" for each nonce, and each hash source as given.
/// Without nonces and hashes the directive stays as it was.
void admit_inline(CspDirective& directive, const std::vector<std::string>& nonces,
                  const std::vector<std::string>& hash_sources);

/// Completes `policy` for one response of `page`. If the policy has "script-src", every
/// script-nonce placeholder in the page is replaced by a nonce of its own (decimal) and the
/// directive admits those nonces and `script_hashes`; if it has "style-src", the same happens
/// with the style-nonce placeholder. Fails, leaving the page half stamped, when a nonce cannot
/// be made; such a page must not be served.
Result<std::string> complete_policy(std::string_view policy, std::string& page,
                                    const std::vector<std::string>& script_hashes, const NonceSource& nonces);

}  // namespace orvane::manifest
