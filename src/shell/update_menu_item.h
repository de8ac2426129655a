#pragma once
#include "webview/app.h"

namespace orvane::shell {

/// The tray's "update" entry, registered application-wide for the updater.
struct UpdateMenuItem {
  webview::MenuItem item;
};

}  // namespace orvane::shell
