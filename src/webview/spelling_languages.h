#pragma once
// Which languages to check the spelling of, from the user's locale.
#include <string>
#include <vector>

namespace orvane::webview {

/// The locale's variables as the environment holds them; unset ones are empty.
struct LocaleVariables {
  std::string language;  // LANGUAGE: a colon-separated list of preferences
  std::string lc_all;
  std::string lc_messages;
  std::string lang;
};

/// The dictionary names ("en_US", "de_DE") of the user's languages, most preferred first,
/// read as gettext reads the messages' language: LANGUAGE's list, unless the locale itself
/// (LC_ALL, else LC_MESSAGES, else LANG) is unset or "C"; then that locale. Codesets and
/// modifiers are dropped ("de_DE.UTF-8@euro" is "de_DE"), a bare language already covered
/// by one of its regions is left out, and with nothing left the answer is `fallback`.
std::vector<std::string> spelling_languages(const LocaleVariables& locale, const std::string& fallback);

}  // namespace orvane::webview
