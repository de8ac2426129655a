#pragma once
// The permission grants: which native commands a page in a window may call.
#include <array>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::manifest {

/// Every command the page-to-native bridge offers: the base grant's sets, allowed to the
/// compiled-in pages of window "main".
inline constexpr std::array<std::string_view, 5> kBaseGrantCommands = {"start_dragging", "toggle_maximize",
                                                                       "window_title", "is_maximized", "app_version"};

/// What the drag grant adds for the local host's pages: enough for a page to act as the
/// window's title bar.
inline constexpr std::array<std::string_view, 2> kDragGrantCommands = {"start_dragging", "toggle_maximize"};

/// Decides a page's call by the window's label, the page's address when the call arrives
/// and the command's name. Refusal: "Command {command} not allowed by ACL".
Status check_command(const std::string& window_label, const std::string& page_url, const std::string& command);

}  // namespace orvane::manifest
