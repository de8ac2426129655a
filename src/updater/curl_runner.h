#pragma once
// The one way the updater reaches the network: the system's curl.
#include <string>
#include <vector>

#include "base/result.h"
#include "os/guardian.h"

namespace orvane::updater {

/// Runs `curl` with "-fsSL" "--max-time" "600" and then `args` (one to three), with empty
/// standard input. Gives what curl wrote to standard output; when curl fails, everything it
/// wrote to standard error (invalid UTF-8 replaced, not trimmed); when it cannot start, the
/// system error's text. With an `owner`, curl is the guardian's child.
Result<std::string> run_curl(const std::vector<std::string>& args, const std::string& curl,
                             const std::shared_ptr<os::Guardian>& owner = nullptr);

}  // namespace orvane::updater
