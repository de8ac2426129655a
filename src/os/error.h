#pragma once
#include <expected>
#include <string>

#include "base/result.h"

namespace orvane::os {

/// The one way a system error number becomes text: "{description} (os error {number})".
std::string error_text(int error_number);

/// A failure of kind `system` carrying `error_number` and its text.
std::unexpected<Error> system_failure(int error_number);

/// The same for the current errno. Call it before anything else can change errno.
std::unexpected<Error> last_system_failure();

/// A failure of the system call `call` with `error_number`, keeping the call and the `path`
/// it was given; its text is the error number's alone, as `system_failure` gives.
std::unexpected<Error> syscall_failure(std::string call, int error_number, std::string path = {});

/// The same for the current errno. Call it before anything else can change errno.
std::unexpected<Error> last_syscall_failure(const char* call, const std::string& path = {});

}  // namespace orvane::os
