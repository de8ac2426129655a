#pragma once
// The window's title bar.
#include <gtk/gtk.h>

#include "webview/types.h"

namespace orvane::webview::gtk {

/// Gives `window` a title bar in the page's own colour, with the window buttons at the left
/// and no title text, and returns its natural height.
int install_title_bar(GtkWindow* window, Rgba background);

}  // namespace orvane::webview::gtk
