#pragma once
#include <string>

namespace orvane::os {

/// The one way a system error number becomes text: "{description} (os error {number})".
std::string error_text(int error_number);

/// The same for the current errno. Call it before anything else can change errno.
std::string last_error_text();

}  // namespace orvane::os
