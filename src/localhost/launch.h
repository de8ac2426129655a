#pragma once
// Starts the local host as a child process and records it.
#include <string>

#include "base/result.h"
#include "localhost/launch_plan.h"
#include "localhost/local_host.h"
#include "os/clock.h"

namespace orvane::localhost {

inline constexpr const char* kCannotTrack = "Could not track the local host.";
/// Offers the new local host the port of the one before it ("host.json" as it was left),
/// which it takes when that port is free. An extension of the host's contract: a host that
/// does not know it takes any port, as before.
inline constexpr const char* kPreferredPortVariable = "ORVANE_DESKTOP_PREFERRED_PORT";
inline constexpr const char* kLogNotAFile =
    "daemon.log in the app data folder is not a file. Remove it and start Orvane again.";

/// Removes a "host.json" left from before, then starts the plan's program with its entry
/// script in a process group of its own, output appended to "daemon.log" (created 0600,
/// never through a link), and ORVANE_DESKTOP_DATA_DIR and
/// ORVANE_APP_VERSION (`app_version`) in its environment, and ORVANE_DESKTOP_PREFERRED_PORT
/// when the removed "host.json" named a port; then records it in `local_host`.
/// Gives the moment of the recording, from which the readiness wait counts.
Result<os::MonotonicClock::time_point> launch_local_host(const LaunchPlan& plan, const std::string& data_dir,
                                                         const std::string& app_version, LocalHost& local_host);

}  // namespace orvane::localhost
