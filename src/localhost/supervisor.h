#pragma once
#include <string>

#include "webview/app.h"

namespace orvane::localhost {

/// The supervisor thread's body: start the local host, then hand the window over to it or
/// write the failure into the launch screen.
void run_supervisor(webview::App app, std::string data_dir);

}  // namespace orvane::localhost
