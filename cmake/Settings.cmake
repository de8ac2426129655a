# Build settings reach the program through one small library per variant, so the
# product and the test builds share every other object and differ only here.
set(ORVANE_SETTINGS_SOURCE "${CMAKE_SOURCE_DIR}/src/manifest/settings/build_settings.cpp")

function(orvane_settings_library name version public_key)
  # Object files, not an archive: the core library refers to these symbols, so they must
  # sit in the executable itself rather than in an archive searched before the core.
  add_library(${name} OBJECT "${ORVANE_SETTINGS_SOURCE}")
  target_link_libraries(${name} PUBLIC orvane_core)
  target_compile_definitions(${name} PRIVATE
    ORVANE_SETTING_VERSION="${version}"
    ORVANE_SETTING_PUBLIC_KEY="${public_key}"
    ORVANE_SETTING_FEED_URL="${ORVANE_UPDATE_FEED_URL}"
    ORVANE_SETTING_SOURCE_ROOT="${ORVANE_SOURCE_ROOT}")
endfunction()
