# The LV2 edition: the same plug-in behind an LV2 binding, as a bundle
#
#   PurrvexGnash.lv2/
#       manifest.ttl        the plug-in and its factory presets
#       PurrvexGnash.ttl    the plug-in's ports, written from its parameter table
#       presets.ttl         one preset per factory sound (sounds/lv2, generated)
#       gnasher-lv2.so      exports lv2_descriptor only
#       Content/            the same factory content as the VST folder
#
# staged in the build tree under lv2/ (so LV2_PATH=<build>/lv2 finds it) and
# installed into GNASHER_LV2_INSTALL_DIR where LV2 hosts look.
#
# Installing: `cmake --install` writes the bundle when the install writes the
# system layout (GNASHER_SYSTEM_INSTALL, cmake/InstallLayout.cmake: the prefixes
# /usr and /usr/local, also under a packager's DESTDIR) or GNASHER_INSTALL_LV2
# is ON, never when it is OFF; `--component lv2`
# installs it alone. A card install (`--prefix /media/card/Plugins`) therefore
# stays the VST folder only. For one user: -DGNASHER_LV2_INSTALL_DIR=$HOME/.lv2
# -DGNASHER_INSTALL_LV2=ON.
if(GNASHER_FUZZ OR NOT TARGET gnasher_core)
  return()
endif()

# LV2's headers are plain C headers without an architecture; the cross builds
# use the same ones, through a folder that holds nothing else.
set(GNASHER_LV2_HEADERS /usr/include/lv2 CACHE PATH "Folder of LV2's headers (lv2-dev)")
if(NOT EXISTS ${GNASHER_LV2_HEADERS}/core/lv2.h)
  message(STATUS "LV2 headers not found in ${GNASHER_LV2_HEADERS}: the LV2 edition is not built")
  return()
endif()
set(GNASHER_LV2_INCLUDE ${PROJECT_BINARY_DIR}/lv2-include)
file(MAKE_DIRECTORY ${GNASHER_LV2_INCLUDE})
file(CREATE_LINK ${GNASHER_LV2_HEADERS} ${GNASHER_LV2_INCLUDE}/lv2 SYMBOLIC)

set(GNASHER_LV2_URI "http://purrvex.com/plugins/gnash")
set(GNASHER_LV2_BUNDLE_NAME "PurrvexGnash.lv2")
set(GNASHER_LV2_BINARY "gnasher-lv2.so")
set(GNASHER_LV2_DESCRIPTION "PurrvexGnash.ttl")
set(GNASHER_LV2_BUNDLE ${PROJECT_BINARY_DIR}/lv2/${GNASHER_LV2_BUNDLE_NAME})
set(lv2_source ${PROJECT_SOURCE_DIR}/framework/lv2)

add_library(gnasher_lv2_headers INTERFACE)
target_include_directories(gnasher_lv2_headers INTERFACE ${GNASHER_LV2_INCLUDE})
target_compile_definitions(gnasher_lv2_headers INTERFACE GNASHER_LV2_URI="${GNASHER_LV2_URI}")

# The plug-in file, linked like the VST one (C++ runtime inside, one export).
add_library(gnasher-lv2 SHARED ${lv2_source}/Lv2Entry.cpp ${lv2_source}/Lv2Identity.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/PluginFile.cmake)
gnasher_plugin_file(gnasher-lv2 ${GNASHER_LV2_BUNDLE} ${lv2_source}/gnasher-lv2.map)
target_link_libraries(gnasher-lv2 PRIVATE gnasher_lv2_headers)

# The description is written by the plug-in's own code (under the emulator in
# cross builds).
add_executable(gnasher-lv2-description ${lv2_source}/Lv2DescriptionMain.cpp ${lv2_source}/Lv2Identity.cpp)
target_link_libraries(gnasher-lv2-description PRIVATE gnasher_core gnasher_lv2_headers)
add_custom_command(OUTPUT ${GNASHER_LV2_BUNDLE}/${GNASHER_LV2_DESCRIPTION}
  COMMAND gnasher-lv2-description ${GNASHER_LV2_BUNDLE}/${GNASHER_LV2_DESCRIPTION}
  DEPENDS gnasher-lv2-description
  COMMENT "Writing the LV2 description ${GNASHER_LV2_DESCRIPTION}")

# Manifest and presets from the committed generator output.
set(lv2_presets ${PROJECT_SOURCE_DIR}/sounds/lv2)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lv2_presets}/manifest-presets.ttl)
# The generator leaves the plug-in's URI for the build to fill in.
file(READ ${lv2_presets}/manifest-presets.ttl GNASHER_LV2_PRESET_ENTRIES)
string(CONFIGURE "${GNASHER_LV2_PRESET_ENTRIES}" GNASHER_LV2_PRESET_ENTRIES @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lv2-manifest.ttl.in ${GNASHER_LV2_BUNDLE}/manifest.ttl @ONLY)
configure_file(${lv2_presets}/presets.ttl ${GNASHER_LV2_BUNDLE}/presets.ttl @ONLY)

add_custom_target(gnasher-lv2-bundle ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GNASHER_LV2_BUNDLE}/Content
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/content ${GNASHER_LV2_BUNDLE}/Content
  DEPENDS gnasher-lv2 ${GNASHER_LV2_BUNDLE}/${GNASHER_LV2_DESCRIPTION}
  COMMENT "Staging the LV2 bundle ${GNASHER_LV2_BUNDLE}")

# ---- install ----
include(GNUInstallDirs)
set(GNASHER_LV2_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/lv2" CACHE STRING
    "Folder the LV2 bundle is installed into (relative to the prefix, or absolute)")
set(GNASHER_INSTALL_LV2 AUTO CACHE STRING "Install the LV2 bundle: AUTO (system prefixes only), ON or OFF")
set_property(CACHE GNASHER_INSTALL_LV2 PROPERTY STRINGS AUTO ON OFF)

# One install step of its own, so that it can decide at install time, when
# the prefix is known. file(INSTALL) honours DESTDIR as packagers use it.
install(CODE "
set(lv2_mode \"${GNASHER_INSTALL_LV2}\")
set(lv2_wanted FALSE)
if(lv2_mode STREQUAL \"ON\" OR CMAKE_INSTALL_COMPONENT STREQUAL \"lv2\")
  set(lv2_wanted TRUE)
elseif(NOT lv2_mode STREQUAL \"OFF\" AND GNASHER_SYSTEM_INSTALL)
  set(lv2_wanted TRUE)
endif()
if(lv2_wanted)
  set(lv2_dir \"${GNASHER_LV2_INSTALL_DIR}\")
  if(NOT IS_ABSOLUTE \"\${lv2_dir}\")
    set(lv2_dir \"\${CMAKE_INSTALL_PREFIX}/\${lv2_dir}\")
  endif()
  file(INSTALL DESTINATION \"\${lv2_dir}\" TYPE DIRECTORY FILES \"${GNASHER_LV2_BUNDLE}\"
       USE_SOURCE_PERMISSIONS PATTERN \".*\" EXCLUDE PATTERN \"CMakeLists.txt\" EXCLUDE)
endif()
" COMPONENT lv2)

# ---- our own LV2 hosts, for the tests ----
# Lv2Instance drives the plug-in file directly (no lilv: it also runs on the
# ARM targets); Lv2Host loads the bundle through lilv where lilv is found.
add_library(gnasher_lv2_host STATIC ${PROJECT_SOURCE_DIR}/host/Lv2Instance.cpp)
target_include_directories(gnasher_lv2_host PUBLIC ${GNASHER_LAYER_ROOTS}/host)
target_link_libraries(gnasher_lv2_host PUBLIC gnasher_lv2_headers ${CMAKE_DL_LIBS})
include(${PROJECT_SOURCE_DIR}/cmake/Lilv.cmake)
if(TARGET PkgConfig::LILV)
  add_library(gnasher_lilv_host STATIC ${PROJECT_SOURCE_DIR}/host/Lv2Host.cpp)
  target_link_libraries(gnasher_lilv_host PUBLIC gnasher_lv2_host PkgConfig::LILV)
elseif(NOT CMAKE_CROSSCOMPILING)
  message(STATUS "lilv not found: the LV2 host tests on lilv are not built")
endif()
