#pragma once
#include <memory>

#include "manifest/build_settings.h"
#include "webview/backend.h"

namespace orvane {

/// Builds the application with the build's settings on `backend` and runs it; returns only
/// when the event loop ends.
int run_program(const manifest::BuildSettings& settings, std::unique_ptr<webview::Backend> backend);

}  // namespace orvane
