/*
 * Turns the fields of a parsed Url back into text. serialize() and origin() both rely on
 * host_and_port(), so host and port look the same in each. The fields are joined as they stand,
 * with no encoding here.
 */
#include "base/url.h"

#include <array>
#include <utility>

#include "base/url_parser.h"

namespace orvane::url {

bool is_special_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial{"ftp", "file", "http", "https", "ws", "wss"};
  for (std::string_view special : kSpecial) {
    if (scheme == special) return true;
  }
  return false;
}

std::string Url::host_and_port() const {
  if (!host) return "";
  return port ? *host + ":" + std::to_string(*port) : *host;
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_and_port();
  } else if (!has_opaque_path && path.starts_with("//")) {
    // Without the "/." a path starting with an empty segment would read back as a host.
    out += "/.";
  }
  out += path;
  // Presence counts, not content: an empty query still writes its "?", and an absent one writes
  // nothing.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    Result<Url> inner = parse(path);
    // The inner scheme is http or https here, so the nested call cannot come back to this branch
    // and recursion ends after one level.
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    return scheme + "://" + host_and_port();
  }
  return "null";
}

}  // namespace orvane::url
