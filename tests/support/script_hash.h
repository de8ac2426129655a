#pragma once
#include <string>
#include <string_view>

namespace orvane::testing {

/// The policy source that admits an inline script: "'sha256-" + Base64 of its SHA-256 + "'".
std::string script_hash_source(std::string_view script);

}  // namespace orvane::testing
