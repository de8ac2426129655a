#pragma once
// Keeps window "main" on the launch screen and the local host's interface; every other
// address goes to the user's own applications.
#include <functional>
#include <string>

#include "base/url.h"
#include "os/platform.h"

namespace orvane::shell {

/// Gives the command that opens an address outside the program.
using ExternalOpener = std::function<os::ToolCall(const std::string& address)>;

/// True for an address the window may show: scheme "blob", "data", "about" or the asset
/// scheme; or a host written exactly "localhost", "127.0.0.1" or the asset host, whatever
/// the scheme, port or path.
bool stays_in_window(const url::Url& target);

/// The allow rule alone, on a serialised address; one that cannot be parsed may not stay.
bool may_stay_in_window(const std::string& target);

/// The navigation callback of window "main": true lets the navigation proceed. A refused
/// address is handed to `opener` in its serialised form and the child is not awaited; a
/// failure to start it is reported once (`report_missing_opener`) and changes nothing else.
/// An address that cannot be parsed is refused and not opened, since no opener could read
/// it either.
bool guard_navigation(const std::string& target, const ExternalOpener& opener = os::running_platform().open_external);

/// Says on the standard error stream, the first time in the process and never again, that
/// `program` could not be started and why.
void report_missing_opener(const std::string& program, const std::string& error);

}  // namespace orvane::shell
