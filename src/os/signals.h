#pragma once
#include <sys/types.h>

#include "base/result.h"

namespace orvane::os {

/// Makes a write to a closed connection fail with an error instead of ending the process.
void ignore_broken_pipe();

/// Sends `signal_number` to the process group whose id is `group`.
Status signal_process_group(pid_t group, int signal_number);

}  // namespace orvane::os
