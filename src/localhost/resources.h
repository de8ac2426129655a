#pragma once
// Where the bundle's resources are, and when a copy of shipped content is current.
#include <optional>
#include <string>

#include "base/result.h"

namespace orvane::localhost {

inline constexpr const char* kFilesNotFound = "Orvane could not find its own files.";

/// The shell's resource folder when it holds "runtime-id.txt"; otherwise "Resources" two
/// levels above the canonical executable when that folder exists; otherwise kFilesNotFound.
Result<std::string> resolve_resources_dir(const std::optional<std::string>& shell_resource_dir,
                                          const Result<std::string>& executable_path);

/// Reads an identity file whole as UTF-8 text; not UTF-8 is
/// "stream did not contain valid UTF-8".
Result<std::string> read_identity(const std::string& path);

/// A recorded identity is current when it is a regular file (not a link) that can be read,
/// is UTF-8 and equals the shipped text byte for byte (no trimming).
bool identity_is_current(const std::string& recorded_path, const std::string& shipped_text);

}  // namespace orvane::localhost
