#pragma once
// A URL parser that follows the WHATWG URL Standard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::url {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded as serialised
  std::string password;
  std::optional<std::string> host;  // serialised host ("127.0.0.1", "[::1]", "example.com"), or none
  std::optional<uint16_t> port;     // none when absent or the scheme's default
  /// The serialised path: segments each after a "/", or the opaque path as it stands.
  std::string path;
  /// True for a path that is one opaque string ("mailto:a@b", "data:,x"), which cannot
  /// serve as a base for relative references.
  bool has_opaque_path = false;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  /// The href.
  std::string serialize() const;
  /// "scheme://host[:port]" for http, https, ws, wss and ftp; the inner address's origin
  /// for a blob address of http or https; "null" otherwise.
  std::string origin() const;
  /// The host and, when present, ":" and the port, as a page's location reports it.
  std::string host_and_port() const;
};

/// True for the schemes the standard calls special: ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);

}  // namespace orvane::url
