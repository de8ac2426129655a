# Installs the product for a Linux desktop under the install prefix: the bundle as it was
# built (lib/orvane/Orvane.app), the launcher bin/orvane, the desktop entry, the icon in
# the hicolor theme and the AppStream metainfo. `cmake --install BUILD --prefix P` and
# `make install` use these rules, and so does the Debian package, with the prefix /usr.
set(ORVANE_INSTALL_STAGING ${CMAKE_BINARY_DIR}/install-staging)

# The bundle keeps its layout so that the resource rules and the updater's archives are the
# same on every platform; the executable and Node keep their modes.
install(DIRECTORY ${CMAKE_BINARY_DIR}/Orvane.app DESTINATION lib/orvane USE_SOURCE_PERMISSIONS)

# A relative link works under any prefix and inside a staging root. The executable finds its
# bundle through /proc/self/exe, which names the link's final target, so starting it through
# this link, or through another link to it, from any folder, finds the resources.
file(MAKE_DIRECTORY ${ORVANE_INSTALL_STAGING})
file(CREATE_LINK ../lib/orvane/Orvane.app/Contents/MacOS/orvane ${ORVANE_INSTALL_STAGING}/orvane SYMBOLIC)
install(PROGRAMS ${ORVANE_INSTALL_STAGING}/orvane DESTINATION bin)

# The entry names the launcher by its absolute path, so the application starts from the menu
# even when the prefix's bin folder is not on the session's search path. The prefix is only
# known when installing (`--prefix` overrides the configured one), so the entry is written then.
install(CODE "
  set(ORVANE_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/bin/orvane\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/app.orvane.desktop.desktop.in\"
                 \"${ORVANE_INSTALL_STAGING}/app.orvane.desktop.desktop\" @ONLY)
  file(INSTALL \"${ORVANE_INSTALL_STAGING}/app.orvane.desktop.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
  # The entry handles the app's link scheme; the desktop's opener finds handlers through the
  # folder's cache, which an install in place brings up to date. A staging root gets none:
  # the package's own triggers make it where the package is installed.
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(ORVANE_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(ORVANE_UPDATE_DESKTOP_DATABASE)
      execute_process(COMMAND \${ORVANE_UPDATE_DESKTOP_DATABASE} -q \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
    endif()
  endif()
")

install(DIRECTORY ${CMAKE_SOURCE_DIR}/icons/hicolor DESTINATION share/icons)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/app.orvane.desktop.metainfo.xml DESTINATION share/metainfo)
