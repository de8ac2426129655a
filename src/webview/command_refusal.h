#pragma once
#include <string>
#include <string_view>

namespace orvane::webview {

/// The words around the command's name in the text a page receives for a command that no
/// grant covers; the bridge's page script refuses inner frames with the same words.
inline constexpr std::string_view kRefusalBefore = "Command ";
inline constexpr std::string_view kRefusalAfter = " not allowed by ACL";

/// What a page receives for a command that no grant covers.
inline std::string refusal_text(const std::string& command) {
  return std::string(kRefusalBefore) + command + std::string(kRefusalAfter);
}

}  // namespace orvane::webview
