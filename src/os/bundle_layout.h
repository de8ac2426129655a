#pragma once
// How an application bundle is laid out: Contents/MacOS/<executable>, Contents/Info.plist
// and Contents/Resources. The platform's own loader knows this layout; so do we, once.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::os::bundle {

inline constexpr std::string_view kExecutableName = "orvane";

/// "{bundle}/Contents/Info.plist"
std::string info_plist(std::string_view bundle);
/// "{bundle}/Contents/Resources"
std::string resources(std::string_view bundle);
/// "{bundle}/Contents/MacOS/orvane"
std::string executable(std::string_view bundle);

/// "Resources" beside the folder that holds `executable` (the bundle's Contents/Resources
/// when the executable is Contents/MacOS/<name>); nothing for a path without two parents.
std::optional<std::string> resources_beside(std::string_view executable);

}  // namespace orvane::os::bundle
