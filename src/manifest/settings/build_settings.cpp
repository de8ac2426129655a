/*
 * Each accessor returns a view of a setting compiled in as a macro, so changing one needs a
 * rebuild.
 */
#include "manifest/build_settings.h"

namespace orvane::settings {

std::string_view version() { return ORVANE_SETTING_VERSION; }
std::string_view updater_public_key() { return ORVANE_SETTING_PUBLIC_KEY; }
std::string_view default_feed_url() { return ORVANE_SETTING_FEED_URL; }
std::string_view source_root() { return ORVANE_SETTING_SOURCE_ROOT; }

}  // namespace orvane::settings
