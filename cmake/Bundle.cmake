# Assembles an application bundle: Orvane.app/Contents/{MacOS/orvane,Info.plist,Resources/}.
# The product's bundle is build/Orvane.app; tests assemble variants (another version, the
# test key) with the same function.
function(orvane_add_bundle target)
  cmake_parse_arguments(ARG "" "VERSION;SETTINGS;OUTPUT" "" ${ARGN})
  set(exe_target ${target}_executable)
  add_executable(${exe_target} ${CMAKE_SOURCE_DIR}/src/main/main.cpp)
  target_link_libraries(${exe_target} PRIVATE orvane_webview_gtk ${ARG_SETTINGS})
  set_target_properties(${exe_target} PROPERTIES OUTPUT_NAME orvane
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/executables/${target})
  file(GLOB_RECURSE daemon_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/apps/*)
  set(stamp ${CMAKE_BINARY_DIR}/executables/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_SOURCE_DIR}/tools/assemble-bundle $<TARGET_FILE:${exe_target}> ${ARG_OUTPUT}
            ${ARG_VERSION} ${CMAKE_SOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${exe_target} ${CMAKE_SOURCE_DIR}/tools/assemble-bundle ${CMAKE_SOURCE_DIR}/tools/pack-runtime
            ${CMAKE_SOURCE_DIR}/icons/icon.icns ${CMAKE_SOURCE_DIR}/icons/128x128.png ${daemon_sources}
    COMMENT "Assembling ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()

orvane_add_bundle(bundle VERSION "${ORVANE_VERSION}" SETTINGS orvane_settings_product
  OUTPUT ${CMAKE_BINARY_DIR}/Orvane.app)
