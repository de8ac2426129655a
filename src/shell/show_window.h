#pragma once
#include "webview/app.h"

namespace orvane::shell {

/// Shows, restores and focuses window "main", in that order; nothing when it does not exist.
void show_main_window(const webview::App& app);

}  // namespace orvane::shell
