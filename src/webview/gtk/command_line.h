#pragma once
// The process's own argument list, which a second launch hands to the running instance.
#include <string>
#include <vector>

namespace orvane::webview::gtk {

/// The arguments this process was started with; empty when the system will not tell.
std::vector<std::string> own_arguments();

}  // namespace orvane::webview::gtk
