# The launch screen's files are compiled into the executable by a host tool. Every file of
# fallback/ becomes an asset except the font's licence text, which travels beside the font in
# the source tree but is not served to the page.
set(ORVANE_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${ORVANE_GENERATED_DIR}")

pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
add_executable(orvane_asset_compiler
  tools/asset-compiler/main.cpp
  tools/asset-compiler/inline_scripts.cpp)
set_target_properties(orvane_asset_compiler PROPERTIES OUTPUT_NAME orvane-asset-compiler)
target_link_libraries(orvane_asset_compiler PRIVATE PkgConfig::BROTLIENC PkgConfig::SODIUM PkgConfig::PNG)

set(ORVANE_FRONTEND_DIR "${CMAKE_SOURCE_DIR}/fallback")
set(ORVANE_WINDOW_ICON "${CMAKE_SOURCE_DIR}/icons/128x128.png")
file(GLOB_RECURSE ORVANE_FRONTEND_FILES CONFIGURE_DEPENDS "${ORVANE_FRONTEND_DIR}/*")
list(FILTER ORVANE_FRONTEND_FILES EXCLUDE REGEX "\\.txt$")
list(SORT ORVANE_FRONTEND_FILES)

set(ORVANE_ASSET_SOURCES "${ORVANE_GENERATED_DIR}/compiled_assets.cpp")
add_custom_command(
  OUTPUT ${ORVANE_ASSET_SOURCES}
  COMMAND orvane_asset_compiler ${ORVANE_ASSET_SOURCES} ${ORVANE_WINDOW_ICON} ${ORVANE_FRONTEND_DIR}
          ${ORVANE_FRONTEND_FILES}
  DEPENDS orvane_asset_compiler ${ORVANE_FRONTEND_FILES} ${ORVANE_WINDOW_ICON}
  COMMENT "Compiling the launch screen's assets"
  VERBATIM)
