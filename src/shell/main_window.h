#pragma once
// The one window, its launch modes, and what shows it at start-up.
#include <chrono>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "webview/app.h"

namespace orvane::shell {

enum class LaunchMode { cold, warm };

/// The launch screen's address for a mode: "index.html" or "index.html?warm".
std::string launch_page(LaunchMode mode);

/// Warm when the runtime recorded in the data folder matches the bundle's, or when the
/// bundle's runtime identity cannot be read; cold otherwise. Never fails.
LaunchMode choose_launch_mode(const webview::App& app, const std::string& data_dir);
/// The same with the resource folder already resolved (or not found), for tests.
LaunchMode choose_launch_mode(const Result<std::string>& resources_dir, const std::string& data_dir);

/// The window's fixed settings for a mode, with the navigation guard and the page-load handler.
webview::WindowSpec main_window_spec(LaunchMode mode);

/// Whether pages of `origin` may show notifications: only the local host's, at the exact
/// origin the window was last sent to for it.
bool may_notify(const webview::App& app, const std::string& origin);

/// Creates window "main" on the launch screen, keeping its size and place in the data
/// folder between runs, its notifications allowed as may_notify says. Main thread only.
Status create_main_window(const webview::App& app, LaunchMode mode);

/// Shows the window when a page from "localhost" or "127.0.0.1" has finished loading, and
/// tells the links waiting for the product's page about every load.
void on_page_loaded(const webview::Window& window, webview::PageLoadEvent event, const std::string& url);

/// Body of the show fallback worker: shows the window after `delay` whatever else happened,
/// unless `stop` comes first.
void delayed_show(const webview::WeakApp& app, std::chrono::nanoseconds delay, const std::stop_token& stop);

}  // namespace orvane::shell
