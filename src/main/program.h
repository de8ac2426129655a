#pragma once
#include <memory>
#include <string>
#include <vector>

#include "manifest/build_settings.h"
#include "webview/backend.h"

namespace orvane {

/// Builds the application with the build's settings on `backend` and runs it; returns only
/// when the event loop ends. `arguments` are the process's, its name first.
int run_program(const manifest::BuildSettings& settings, std::unique_ptr<webview::Backend> backend,
                std::vector<std::string> arguments);

}  // namespace orvane
