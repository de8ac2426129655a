/*
 * Recognises application bundles by the ".app" ending of a name, searching either upwards from a
 * path or through one folder's entries with the same name test.
 */
#include "updater/app_bundle.h"

#include "os/files.h"

namespace orvane::updater {

bool has_app_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  // ".app" alone fails because its dot is at 0, and "X.app.zip" because only the last dot counts.
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "app";
}

std::optional<std::string> find_app_bundle(const std::string& path) {
  std::string candidate = path;
  while (!candidate.empty()) {
    if (has_app_extension(os::file_name(candidate))) return candidate;
    std::string parent = os::parent_path(candidate);
    // A root that is its own parent would otherwise loop forever.
    if (parent == candidate || parent == ".") return std::nullopt;
    candidate = std::move(parent);
  }
  return std::nullopt;
}

Result<std::optional<std::string>> first_app_in_folder(const std::string& folder) {
  std::vector<std::string> names = TRY(os::list_dir(folder));
  for (const std::string& name : names) {
    if (has_app_extension(name)) return os::join_path(folder, name);
  }
  return std::nullopt;
}

}  // namespace orvane::updater
