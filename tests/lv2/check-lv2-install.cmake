# The LV2 bundle's install rule: a system prefix (/usr, staged under a scratch
# DESTDIR) gets the bundle under GNASHER_LV2_INSTALL_DIR with every file of the
# staged bundle unchanged; a card prefix gets nothing beside the VST folder;
# `--component lv2` installs the bundle alone.
function(fail message)
  message(FATAL_ERROR "LV2 install: ${message}")
endfunction()

# A system install as a packager makes it: prefix /usr under a staging DESTDIR.
function(install_staged destdir)
  file(REMOVE_RECURSE ${destdir})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${destdir} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("cmake --install with DESTDIR ${destdir} failed (${result}):\n${output}")
  endif()
endfunction()

function(install_into prefix)
  file(REMOVE_RECURSE ${prefix})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("cmake --install ${ARGN} into ${prefix} failed (${result}):\n${output}")
  endif()
endfunction()

function(expect_bundle folder)
  file(GLOB_RECURSE staged RELATIVE ${BUNDLE} ${BUNDLE}/*)
  list(LENGTH staged count)
  if(count LESS 5)
    fail("the staged bundle ${BUNDLE} holds only [${staged}]")
  endif()
  foreach(relative ${staged})
    if(NOT EXISTS ${folder}/${relative})
      fail("${folder}/${relative} is missing")
    endif()
    file(SHA256 ${BUNDLE}/${relative} want)
    file(SHA256 ${folder}/${relative} got)
    if(NOT want STREQUAL got)
      fail("${folder}/${relative} differs from the staged bundle")
    endif()
  endforeach()
  message(STATUS "LV2 install: ${folder} holds the ${count} files of the bundle")
endfunction()

get_filename_component(bundle_name ${BUNDLE} NAME)
install_staged(${WORK}/system)
expect_bundle(${WORK}/system/usr/${LV2_DIR}/${bundle_name})

install_into(${WORK}/card)
file(GLOB card_entries RELATIVE ${WORK}/card ${WORK}/card/*)
if(NOT card_entries STREQUAL "${VST_FOLDER}")
  fail("a card install holds [${card_entries}], expected only [${VST_FOLDER}]")
endif()

install_into(${WORK}/alone --component lv2)
file(GLOB alone_entries RELATIVE ${WORK}/alone ${WORK}/alone/*)
expect_bundle(${WORK}/alone/${LV2_DIR}/${bundle_name})
string(REGEX MATCH "^[^/]+" lv2_top ${LV2_DIR})
if(NOT alone_entries STREQUAL "${lv2_top}")
  fail("--component lv2 installed [${alone_entries}], expected only [${lv2_top}]")
endif()
