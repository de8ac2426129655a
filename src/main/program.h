#pragma once

namespace orvane {

/// Builds the application on the linked webview backend and runs it; returns only when the
/// event loop ends.
int run_program();

}  // namespace orvane
