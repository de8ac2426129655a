#pragma once
// A URL parser that follows the WHATWG URL Standard.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::url {

struct Url {
  std::string scheme;            // lower case, without ":"
  std::string username;          // percent-encoded as serialised
  std::string password;
  std::optional<std::string> host;  // serialised host ("127.0.0.1", "[::1]", "example.com"), or none
  std::optional<uint16_t> port;  // none when absent or the scheme's default
  std::string path;              // serialised path (opaque paths included)
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  /// The href.
  std::string serialize() const;
  /// "scheme://host[:port]" for special schemes, "null" where the standard says so.
  std::string origin() const;
};

/// Parses `input` against an optional base. Failure: the standard's "failure", as text.
Result<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace orvane::url
