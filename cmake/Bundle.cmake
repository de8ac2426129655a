# Assembles an application bundle: Orvane.app/Contents/{MacOS/orvane,Info.plist,Resources/}.
# The program's entry is compiled once per bundle with that bundle's build settings, which it
# hands down; every other object is shared. The product's bundle is build/Orvane.app; tests
# assemble variants (another version, the test key, a shorter first update check) with the
# same function.
#
# orvane_add_bundle(TARGET OUTPUT path [VERSION v] [PUBLIC_KEYS base64...] [SELF_UPDATE ON|OFF]
#                   [FIRST_CHECK_DELAY_MS n])
function(orvane_add_bundle target)
  cmake_parse_arguments(ARG "" "VERSION;SELF_UPDATE;FIRST_CHECK_DELAY_MS;OUTPUT" "PUBLIC_KEYS" ${ARGN})
  if(NOT DEFINED ARG_VERSION)
    set(ARG_VERSION "${ORVANE_VERSION}")
  endif()
  if(NOT DEFINED ARG_PUBLIC_KEYS)
    set(ARG_PUBLIC_KEYS "${ORVANE_UPDATER_PUBLIC_KEYS}")
  endif()
  # The keys reach the program's entry as the elements of a list of string literals.
  list(TRANSFORM ARG_PUBLIC_KEYS PREPEND "\"")
  list(TRANSFORM ARG_PUBLIC_KEYS APPEND "\"")
  list(JOIN ARG_PUBLIC_KEYS "," public_keys)
  if(NOT DEFINED ARG_SELF_UPDATE)
    set(ARG_SELF_UPDATE "${ORVANE_SELF_UPDATE}")
  endif()
  if(NOT DEFINED ARG_FIRST_CHECK_DELAY_MS)
    set(ARG_FIRST_CHECK_DELAY_MS 8000)
  endif()
  if(ARG_SELF_UPDATE)
    set(self_update true)
  else()
    set(self_update false)
  endif()

  if(ORVANE_DEVELOPER_TOOLS)
    set(developer_tools true)
  else()
    set(developer_tools false)
  endif()

  set(exe_target ${target}_executable)
  add_executable(${exe_target} ${CMAKE_SOURCE_DIR}/src/main/main.cpp)
  target_link_libraries(${exe_target} PRIVATE orvane_main orvane_webview_gtk)
  target_compile_definitions(${exe_target} PRIVATE
    ORVANE_SETTING_VERSION="${ARG_VERSION}"
    ORVANE_SETTING_PUBLIC_KEYS=${public_keys}
    ORVANE_SETTING_FEED_URL="${ORVANE_UPDATE_FEED_URL}"
    ORVANE_SETTING_SOURCE_ROOT="${ORVANE_SOURCE_ROOT}"
    ORVANE_SETTING_SELF_UPDATE=${self_update}
    ORVANE_SETTING_DEVELOPER_TOOLS=${developer_tools}
    ORVANE_SETTING_FIRST_CHECK_DELAY_MS=${ARG_FIRST_CHECK_DELAY_MS})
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
