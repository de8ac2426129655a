/*
 * Builds a list of candidate dictionary names from the locale variables, then filters it: empty
 * names and duplicates go first, then bare languages that a regional name covers. The order of the
 * candidates survives the filtering, so the first mention of a language decides its rank.
 */
#include "webview/spelling_languages.h"

#include <algorithm>
#include <string_view>

namespace orvane::webview {

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and their codeset forms name no language.
std::string dictionary_name(std::string_view locale) {
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return "";
  return std::string(name);
}

std::string_view language_of(std::string_view name) { return name.substr(0, name.find('_')); }

}  // namespace

std::vector<std::string> spelling_languages(const LocaleVariables& locale, const std::string& fallback) {
  const std::string& effective = !locale.lc_all.empty()        ? locale.lc_all
                                 : !locale.lc_messages.empty() ? locale.lc_messages
                                                               : locale.lang;
  std::vector<std::string> candidates;
  // With an effective locale of "C" or nothing, LANGUAGE is ignored altogether.
  if (!dictionary_name(effective).empty() && !locale.language.empty()) {
    std::string_view list = locale.language;
    while (!list.empty()) {
      // For "de_DE:en" the first end is 5. The last entry has no colon, so both minimums stop at
      // the list's size and the loop ends.
      size_t end = std::min(list.find(':'), list.size());
      candidates.push_back(dictionary_name(list.substr(0, end)));
      list.remove_prefix(std::min(end + 1, list.size()));
    }
  }
  candidates.push_back(dictionary_name(effective));

  std::vector<std::string> languages;
  for (const std::string& name : candidates) {
    if (name.empty() || std::ranges::find(languages, name) != languages.end()) continue;
    languages.push_back(name);
  }
  // A bare "en" beside "en_GB" would load a second dictionary of the same language, whose
  // suggestions would come twice.
  std::erase_if(languages, [&](const std::string& name) {
    // "en" goes when "en_GB" is present, while "de_DE" and "de_AT" both stay because each names a
    // region.
    return name.find('_') == std::string::npos && std::ranges::any_of(languages, [&](const std::string& other) {
             return other != name && language_of(other) == name;
           });
  });
  if (languages.empty()) languages.push_back(fallback);
  return languages;
}

}  // namespace orvane::webview
