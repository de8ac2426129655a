#pragma once
// The real backend, made without its toolkit's headers in sight.
#include <memory>

#include "webview/backend.h"

namespace orvane::webview::gtk {

/// The GTK backend for a process started with `argc` and `argv`, which a second launch hands
/// over to the running instance.
std::unique_ptr<Backend> make_gtk_backend(int argc, char** argv);

}  // namespace orvane::webview::gtk
