#pragma once
#include <string>

#include "base/result.h"

namespace orvane::os {

/// The running executable's path as the system reports it for this process.
Result<std::string> current_executable_path();

}  // namespace orvane::os
