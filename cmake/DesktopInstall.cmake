# What the system layout installs beside the plug-in folder (see
# cmake/InstallLayout.cmake): the two tools in bin, their man pages (made by
# help2man from their --help and --version), and the licence and the README in
# the documentation folder. A card install writes none of it: the card holds
# the plug-in folder only.
include(GNUInstallDirs)
set(GNASHER_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/purrvex-gnash" CACHE STRING
    "Documentation folder of the system layout, relative to the prefix")

set(tools "")
foreach(tool gnasher-render gnasher-capture)
  if(TARGET ${tool})
    list(APPEND tools ${tool})
  endif()
endforeach()

find_program(GNASHER_HELP2MAN help2man)
find_program(GNASHER_GZIP gzip)
set(GNASHER_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(man_pages "")
if(GNASHER_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  set(summary_gnasher-render "render audio through the Purrvex Gnash plug-in")
  set(summary_gnasher-capture "pack, inspect and run Purrvex Gnash capture files")
  foreach(tool ${tools})
    set(page ${GNASHER_MAN_DIR}/${tool}.1)
    set(commands COMMAND ${GNASHER_HELP2MAN} --no-info --section 1 --source "${GNASHER_PLUGIN_VENDOR}"
                         --name "${summary_${tool}}" --output ${page} $<TARGET_FILE:${tool}>)
    if(GNASHER_GZIP)
      # Compressed as Debian ships man pages; -n keeps the file the same
      # from one build to the next.
      list(APPEND commands COMMAND ${GNASHER_GZIP} -9nf ${page})
      set(page ${page}.gz)
    endif()
    add_custom_command(OUTPUT ${page} ${commands} DEPENDS ${tool}
                       COMMENT "Man page of ${tool}")
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(gnasher-man-pages ALL DEPENDS ${man_pages})
else()
  message(STATUS "help2man not found (Debian: help2man): the tools are installed without man pages")
endif()

# The rules below run only in the system layout, which the install decides
# when it runs; file(INSTALL) is what install() itself writes into the
# install script, DESTDIR and the install manifest included.
set(code "")
if(tools)
  set(files "")
  foreach(tool ${tools})
    string(APPEND files " \"$<TARGET_FILE:${tool}>\"")
  endforeach()
  string(APPEND code "file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" TYPE PROGRAM FILES${files})\n")
endif()
if(man_pages)
  set(files "")
  foreach(page ${man_pages})
    string(APPEND files " \"${page}\"")
  endforeach()
  string(APPEND code "file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE FILES${files})\n")
endif()
string(APPEND code "file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${GNASHER_DOC_DIR}\" TYPE FILE
     FILES \"${PROJECT_SOURCE_DIR}/README.md\" \"${PROJECT_SOURCE_DIR}/COPYING\")\n")
install(CODE "if(GNASHER_SYSTEM_INSTALL)\n${code}endif()")
