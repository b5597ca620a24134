# `cmake --install <build> --prefix <card folder>` writes one plug-in folder
# that is copied to the device's card as it is:
#
#   <prefix>/<GNASHER_INSTALL_FOLDER>/
#       <plug-in file>
#       plugin.json        identity of the plug-in; the plug-in finds its own
#                          folder by looking for this file next to itself
#       Content/           factory content: CabIR/*.wav, Captures/*.a2cap, ...
#
# The diagnostics folder "Gnasher Diagnostics" appears two levels above the
# plug-in folder when a session is recorded.
#
# A desktop system's prefix (/usr or /usr/local) gets the system layout
# instead: the same plug-in folder in <prefix>/lib/vst, where Linux VST 2
# hosts look for plug-ins (Ardour 7, Reaper and Carla all search /usr/lib/vst
# and /usr/local/lib/vst), and beside it the tools, their man pages and the
# documents (cmake/DesktopInstall.cmake). The layout is chosen when the
# install runs, from the prefix it is given, so one build folder serves both
# `cmake --install build --prefix /media/card/Plugins` and a packager's
# `DESTDIR=... cmake --install build --prefix /usr` (and cpack).
set(GNASHER_INSTALL_FOLDER "PurrvexGnash" CACHE STRING "Name of the installed plug-in folder")
set(GNASHER_INSTALL_LAYOUT "auto" CACHE STRING
    "Install layout: auto (system for the prefixes /usr and /usr/local, card for any other), card or system")
set_property(CACHE GNASHER_INSTALL_LAYOUT PROPERTY STRINGS auto card system)
set(GNASHER_VST_DIR "lib/vst" CACHE STRING
    "Folder of the plug-in folder in the system layout, relative to the prefix (or absolute)")
if(NOT GNASHER_INSTALL_LAYOUT MATCHES "^(auto|card|system)$")
  message(FATAL_ERROR "GNASHER_INSTALL_LAYOUT is '${GNASHER_INSTALL_LAYOUT}': auto, card or system")
endif()
# At install time, before every other rule: GNASHER_SYSTEM_INSTALL says which
# layout this install writes, GNASHER_PLUGIN_DESTINATION where the plug-in
# folder goes (relative to the prefix, or absolute).
install(CODE "set(GNASHER_INSTALL_LAYOUT \"${GNASHER_INSTALL_LAYOUT}\")
set(GNASHER_VST_DIR \"${GNASHER_VST_DIR}\")
set(GNASHER_INSTALL_FOLDER \"${GNASHER_INSTALL_FOLDER}\")")
install(CODE [[
  set(GNASHER_SYSTEM_INSTALL OFF)
  if(GNASHER_INSTALL_LAYOUT STREQUAL "system" OR
     (GNASHER_INSTALL_LAYOUT STREQUAL "auto" AND CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/*$"))
    set(GNASHER_SYSTEM_INSTALL ON)
    set(GNASHER_PLUGIN_DESTINATION "${GNASHER_VST_DIR}/${GNASHER_INSTALL_FOLDER}")
  else()
    set(GNASHER_PLUGIN_DESTINATION "${GNASHER_INSTALL_FOLDER}")
  endif()
]])

# plugin.json states the identity of cmake/Version.cmake.
if(TARGET gnasher-plugin)
  # The same folder is staged in the build tree, so tools and hosts can load
  # the built plug-in with its factory content without installing it. (The
  # plug-in file in the build folder itself stays without content: tests
  # give it their own.)
  set(GNASHER_STAGED_FOLDER ${PROJECT_BINARY_DIR}/${GNASHER_INSTALL_FOLDER})
  set(GNASHER_STAGED_PLUGIN ${GNASHER_STAGED_FOLDER}/$<TARGET_FILE_NAME:gnasher-plugin>)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/plugin.json.in ${PROJECT_BINARY_DIR}/plugin.json.in @ONLY)
  file(GENERATE OUTPUT ${GNASHER_STAGED_FOLDER}/plugin.json INPUT ${PROJECT_BINARY_DIR}/plugin.json.in)
  add_custom_target(gnasher-staged-folder ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:gnasher-plugin> ${GNASHER_STAGED_FOLDER}/
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GNASHER_STAGED_FOLDER}/Content
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/content ${GNASHER_STAGED_FOLDER}/Content
    DEPENDS gnasher-plugin
    COMMENT "Staging the plug-in folder ${GNASHER_STAGED_FOLDER}")

  # The destination is the install-time variable set above (written into the
  # install script unexpanded).
  set(destination "\${GNASHER_PLUGIN_DESTINATION}")
  install(TARGETS gnasher-plugin
          LIBRARY DESTINATION ${destination}
          RUNTIME DESTINATION ${destination})
  install(FILES ${GNASHER_STAGED_FOLDER}/plugin.json DESTINATION ${destination})
  # The whole content folder, so that new factory files come along unnamed.
  install(DIRECTORY DESTINATION ${destination}/Content)
  if(EXISTS ${PROJECT_SOURCE_DIR}/content)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${destination}/Content
            PATTERN ".*" EXCLUDE
            PATTERN "CMakeLists.txt" EXCLUDE)
  endif()
endif()
