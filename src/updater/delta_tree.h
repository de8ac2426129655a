#pragma once
// The entries of a bundle's folder tree, listed parents first.
#include <string>
#include <vector>

#include "base/result.h"
#include "os/tree_entries.h"

namespace orvane::updater {

struct TreeEntry {
  /// Inside the bundle, "/"-separated.
  std::string path;
  os::EntryInfo info;
};

/// Every entry below `root` (not `root` itself), sorted by path, so a folder comes before
/// what it holds. Links are listed, not followed.
Result<std::vector<TreeEntry>> list_tree(const std::string& root);

}  // namespace orvane::updater
