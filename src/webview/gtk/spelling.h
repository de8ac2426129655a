#pragma once
// The engine's spell checking, in the user's languages.
#include <webkit2/webkit2.h>

namespace orvane::webview::gtk {

/// Turns spell checking on for the languages of the user's locale, or American English when
/// none of them has a dictionary here. Once per process; later calls do nothing.
void turn_on_spell_checking(WebKitWebContext* context);

/// The same, once the loop has nothing more urgent to do: loading a dictionary holds the
/// toolkit's thread for a tenth of a second or more.
void turn_on_spell_checking_when_idle(WebKitWebContext* context);

}  // namespace orvane::webview::gtk
