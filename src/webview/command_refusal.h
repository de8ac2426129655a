#pragma once
#include <string>

namespace orvane::webview {

/// What a page receives for a command that no grant covers.
inline std::string refusal_text(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

}  // namespace orvane::webview
