// The languages whose spelling is checked, from the locale's variables.
#include "webview/spelling_languages.h"

#include <gtest/gtest.h>

namespace orvane::webview {
namespace {

TEST(SpellingLanguages, FollowTheLocaleAsGettextReadsIt) {
  struct Case {
    const char* name;
    // Fields that a row does not name keep their defaults, which stand for variables that are not
    // set.
    LocaleVariables locale;
    std::vector<std::string> expected;
  };
  // The encoding and modifier are cut off, so de_DE.UTF-8@euro becomes de_DE. LANGUAGE is a list
  // parted by colons that goes before the locale's own language, unless the locale is C or
  // missing. A bare en is dropped when en_GB is also in the list, while nl stays because no region
  // of it is there.
  const Case cases[] = {
      {"LANG alone", {.lang = "en_US.UTF-8"}, {"en_US"}},
      {"modifier dropped", {.lang = "de_DE.UTF-8@euro"}, {"de_DE"}},
      {"LC_MESSAGES over LANG", {.lc_messages = "fr_FR.UTF-8", .lang = "en_US.UTF-8"}, {"fr_FR"}},
      {"LC_ALL over both", {.lc_all = "es_ES", .lc_messages = "fr_FR", .lang = "en_US"}, {"es_ES"}},
      {"LANGUAGE list first, the locale after",
       {.language = "de_DE:en_GB", .lang = "pt_BR.UTF-8"},
       {"de_DE", "en_GB", "pt_BR"}},
      {"LANGUAGE ignored under the C locale", {.language = "de_DE", .lang = "C.UTF-8"}, {"en_US"}},
      {"LANGUAGE ignored with no locale", {.language = "de_DE"}, {"en_US"}},
      {"bare language covered by its region", {.language = "en:en_GB", .lang = "en_GB.UTF-8"}, {"en_GB"}},
      {"bare language kept with no region of it", {.language = "nl:de_DE", .lang = "de_DE.UTF-8"}, {"nl", "de_DE"}},
      {"duplicates once", {.language = "en_US:en_US.UTF-8", .lang = "en_US.UTF-8"}, {"en_US"}},
      {"empty entries skipped", {.language = ":de_DE::", .lang = "de_DE"}, {"de_DE"}},
      {"POSIX means none", {.lang = "POSIX"}, {"en_US"}},
      {"nothing set", {}, {"en_US"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the language used when the variables name none, as the C, POSIX and
    // empty rows show.
    EXPECT_EQ(spelling_languages(c.locale, "en_US"), c.expected);
  }
}

}  // namespace
}  // namespace orvane::webview
