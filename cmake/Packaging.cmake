# The Debian package: `cpack -G DEB` in the build folder packages every
# install rule in the system layout under /usr (the plug-in folder in
# /usr/lib/vst/PurrvexGnash, where Ardour, Reaper and Carla look without
# further setup), with its dependencies from dpkg-shlibdeps.
set(GNASHER_PACKAGE_MAINTAINER "Purrvex" CACHE STRING "Maintainer field of the .deb package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME purrvex-gnash)
set(CPACK_PACKAGE_VENDOR "${GNASHER_PLUGIN_VENDOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${GNASHER_PLUGIN_NAME} guitar amplifier and multi-effect, Linux VST 2 plug-in")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "An amplifier and effects plug-in for guitar: two amplifier strips, neural captures of five\n"
    "amplifiers, cabinet impulse responses, harmony, chorus, echo and reverb, with 168 factory\n"
    "sounds. The VST 2 plug-in folder goes to /usr/lib/vst/PurrvexGnash. gnasher-render renders\n"
    "audio files through the plug-in, and gnasher-capture packs and checks capture files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CONTACT "${GNASHER_PACKAGE_MAINTAINER}")
# The install script sees the prefix /usr (and chooses the system layout),
# with DESTDIR pointing into CPack's staging folder.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
