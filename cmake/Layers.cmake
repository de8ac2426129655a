# One library per layer of src/, bottom to top. A layer sees the headers of the layers below
# it and its own, nothing above: each library's include path is a folder of its own that
# links to exactly those layers' folders, so an include that runs up the layers does not
# compile. Each library links the layer below it privately.
set(ORVANE_LAYERS base os webview manifest localhost updater shell main)
set(ORVANE_LAYER_VIEWS "${CMAKE_BINARY_DIR}/layer-views")

# Makes the include folder through which `layer` sees itself and everything below it.
function(orvane_layer_view layer out_dir)
  set(view "${ORVANE_LAYER_VIEWS}/${layer}")
  file(MAKE_DIRECTORY "${view}")
  foreach(visible ${ORVANE_LAYERS})
    if(NOT EXISTS "${view}/${visible}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${visible}" "${view}/${visible}" SYMBOLIC)
    endif()
    if(visible STREQUAL layer)
      break()
    endif()
  endforeach()
  set(${out_dir} "${view}" PARENT_SCOPE)
endfunction()

# Keeps of `sources_var` the files this platform builds: name_linux.cpp only on Linux,
# name_mac.cpp only on macOS; name_posix.cpp and the rest everywhere.
function(orvane_platform_sources sources_var)
  set(sources ${${sources_var}})
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(FILTER sources EXCLUDE REGEX "_linux\\.cpp$")
  endif()
  if(NOT APPLE)
    list(FILTER sources EXCLUDE REGEX "_mac\\.cpp$")
  endif()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# orvane_layer(NAME [SOURCES extra...] [LINK libraries...])
# The library orvane_<NAME> from src/<NAME>/*.cpp (not its subfolders), linking the layer
# below privately.
function(orvane_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${name}/*.cpp")
  # The program's entry is compiled into each executable, with that executable's settings.
  list(FILTER sources EXCLUDE REGEX "/src/main/main\\.cpp$")
  orvane_platform_sources(sources)
  add_library(orvane_${name} STATIC ${sources} ${ARG_SOURCES})
  orvane_layer_view(${name} view)
  target_include_directories(orvane_${name} PUBLIC "${view}")
  list(FIND ORVANE_LAYERS ${name} index)
  if(index GREATER 0)
    math(EXPR below "${index} - 1")
    list(GET ORVANE_LAYERS ${below} below_name)
    target_link_libraries(orvane_${name} PRIVATE orvane_${below_name})
  endif()
  target_link_libraries(orvane_${name} PRIVATE ${ARG_LINK})
endfunction()

# orvane_backend(NAME LINK libraries...): a webview backend from src/webview/<NAME>/, which
# sees the webview layer and what is below it.
function(orvane_backend name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/webview/${name}/*.cpp")
  add_library(orvane_webview_${name} STATIC ${sources})
  target_link_libraries(orvane_webview_${name} PUBLIC orvane_webview PRIVATE ${ARG_LINK})
endfunction()
