/*
 * Builds the paths inside a bundle downwards from its root, and finds the resources folder upwards
 * from an executable's path by cutting text at its slashes.
 */
#include "os/bundle_layout.h"

#include "os/files.h"

namespace orvane::os::bundle {
namespace {

std::string contents(std::string_view bundle) { return join_path(bundle, "Contents"); }

}  // namespace

std::string info_plist(std::string_view bundle) { return join_path(contents(bundle), "Info.plist"); }
std::string resources(std::string_view bundle) { return join_path(contents(bundle), "Resources"); }
std::string executable(std::string_view bundle) {
  return join_path(join_path(contents(bundle), "MacOS"), kExecutableName);
}

std::optional<std::string> resources_beside(std::string_view executable) {
  std::string::size_type last = executable.find_last_of('/');
  // A slash at 0 puts the executable directly in "/", a folder with no parent to hold "Resources".
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  std::string_view parent = executable.substr(0, last);
  std::string::size_type before = parent.find_last_of('/');
  if (before == std::string_view::npos) return std::nullopt;
  // For "/MacOS/orvane" `before` is 0 and the cut would leave empty text, so the root is named
  // outright.
  std::string_view contents_folder = before == 0 ? std::string_view("/") : parent.substr(0, before);
  return join_path(contents_folder, "Resources");
}

}  // namespace orvane::os::bundle
