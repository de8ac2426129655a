/*
 * Builds the path of a folder's entry by joining its relative name to the stored root.
 */
#include "manifest/data_folder.h"

#include "os/files.h"

namespace orvane::manifest {

std::string DataFolder::entry(std::string_view name) const { return os::join_path(root_, name); }
std::string ResourceFolder::entry(std::string_view name) const { return os::join_path(root_, name); }

}  // namespace orvane::manifest
