#pragma once
// The engine's spell checking, in the user's languages.
#include <webkit2/webkit2.h>

namespace orvane::webview::gtk {

/// Turns spell checking on for the languages of the user's locale, or American English when
/// none of them has a dictionary here. Once per process; later calls do nothing.
void turn_on_spell_checking(WebKitWebContext* context);

/// The same, a moment from now: loading a dictionary holds the toolkit's thread (American
/// English took 0.5 to 1.2 s on a busy two-core machine), and the page just loaded should
/// not wait for it to be shown.
void turn_on_spell_checking_soon(WebKitWebContext* context);

}  // namespace orvane::webview::gtk
