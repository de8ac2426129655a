#pragma once
#include "webview/app.h"

namespace orvane::shell {

/// Ends the application with code 0 through the event loop (whose exit stops the local host);
/// when the loop accepts no more requests, tears down and ends the process at once.
void exit_application(const webview::App& app);

}  // namespace orvane::shell
