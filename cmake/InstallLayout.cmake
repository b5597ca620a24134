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
set(GNASHER_INSTALL_FOLDER "PurrvexGnash" CACHE STRING "Name of the installed plug-in folder")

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

  install(TARGETS gnasher-plugin
          LIBRARY DESTINATION ${GNASHER_INSTALL_FOLDER}
          RUNTIME DESTINATION ${GNASHER_INSTALL_FOLDER})
  install(FILES ${GNASHER_STAGED_FOLDER}/plugin.json DESTINATION ${GNASHER_INSTALL_FOLDER})
  # The whole content folder, so that new factory files come along unnamed.
  install(DIRECTORY DESTINATION ${GNASHER_INSTALL_FOLDER}/Content)
  if(EXISTS ${PROJECT_SOURCE_DIR}/content)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${GNASHER_INSTALL_FOLDER}/Content
            PATTERN ".*" EXCLUDE
            PATTERN "CMakeLists.txt" EXCLUDE)
  endif()
endif()
