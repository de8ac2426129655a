#pragma once
#include <string>

#include "base/result.h"

namespace orvane::os {

/// The path the running executable was started from, as the system reported it the first
/// time this was asked. Call it once early: Linux reports where the file is now, so after an
/// update has moved the running bundle aside a later reading would name the old copy.
Result<std::string> current_executable_path();

/// A path that starts this very program, wherever an update has moved its file since.
std::string running_program_file();

}  // namespace orvane::os
