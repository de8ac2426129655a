/*
 * Lists a tree by recursion into one shared vector, then sorts it once at the end, so the order in
 * which folders are read does not matter.
 */
#include "updater/delta_tree.h"

#include <algorithm>

namespace orvane::updater {
namespace {

Status add_folder(const std::string& root, const std::string& relative, std::vector<TreeEntry>& entries) {
  const std::string folder = relative.empty() ? root : os::join_path(root, relative);
  for (const std::string& name : TRY(os::list_dir(folder))) {
    std::string path = relative.empty() ? name : relative + "/" + name;
    os::EntryInfo info = TRY(os::entry_info(os::join_path(root, path)));
    entries.push_back({path, info});
    if (info.kind == os::EntryKind::directory) TRY(add_folder(root, path, entries));
  }
  return ok();
}

}  // namespace

Result<std::vector<TreeEntry>> list_tree(const std::string& root) {
  std::vector<TreeEntry> entries;
  TRY(add_folder(root, "", entries));
  // A folder's path is a prefix of its contents' paths and so sorts first, though siblings may
  // come between: "a", "a-b", "a/c".
  std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace orvane::updater
