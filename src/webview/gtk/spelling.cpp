#include "webview/gtk/spelling.h"

#include <string>
#include <vector>

#include "webview/spelling_languages.h"

namespace orvane::webview::gtk {

namespace {

constexpr const char* kFallbackLanguage = "en_US";
// Long enough for the page whose load has finished to be on screen, short enough that
// hardly a word is typed before spelling is checked (and those are checked when edited).
constexpr guint kSpellingDelayMilliseconds = 1000;

std::string variable(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr ? value : "";
}

void set_languages(WebKitWebContext* context, const std::vector<std::string>& languages) {
  std::vector<const char*> names;
  for (const std::string& language : languages) names.push_back(language.c_str());
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
}

}  // namespace

void turn_on_spell_checking(WebKitWebContext* context) {
  if (webkit_web_context_get_spell_checking_enabled(context)) return;
  LocaleVariables locale{.language = variable("LANGUAGE"),
                         .lc_all = variable("LC_ALL"),
                         .lc_messages = variable("LC_MESSAGES"),
                         .lang = variable("LANG")};
  // Languages first: turned on before, the checker would load a default dictionary that the
  // languages then replace.
  set_languages(context, spelling_languages(locale, kFallbackLanguage));
  // The engine names back only the languages whose dictionary it loaded.
  if (webkit_web_context_get_spell_checking_languages(context) == nullptr) set_languages(context, {kFallbackLanguage});
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void turn_on_spell_checking_soon(WebKitWebContext* context) {
  if (webkit_web_context_get_spell_checking_enabled(context)) return;
  g_timeout_add_full(
      G_PRIORITY_LOW, kSpellingDelayMilliseconds,
      [](gpointer context) {
        turn_on_spell_checking(WEBKIT_WEB_CONTEXT(context));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(context), g_object_unref);
}

}  // namespace orvane::webview::gtk
