# The product's identity and its one version, taken from project(VERSION).
# Everything that states them reads what is set here: the plug-in's identity
# through the generated header GnasherVersion.h, plugin.json through these
# variables, and the tools' --version through the same header.
#
# Hosts are told the version as one integer, major * 1000 + minor * 100 +
# patch (2.9.0 is 2900), so the minor number stays below 10 and the patch
# number below 100.
if(PROJECT_VERSION_MINOR GREATER 9 OR PROJECT_VERSION_PATCH GREATER 99)
  message(FATAL_ERROR "version ${PROJECT_VERSION}: the host's version integer holds a minor number "
                      "up to 9 and a patch number up to 99")
endif()
math(EXPR GNASHER_PLUGIN_VERSION
     "${PROJECT_VERSION_MAJOR} * 1000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
set(GNASHER_VERSION_TEXT ${PROJECT_VERSION})
set(GNASHER_PLUGIN_NAME "Purrvex Gnash")
set(GNASHER_PLUGIN_VENDOR "Purrvex")
set(GNASHER_PLUGIN_UNIQUE_ID "PvGn")

set(GNASHER_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/GnasherVersion.h.in ${GNASHER_GENERATED_DIR}/GnasherVersion.h @ONLY)
# The plug-in class's library (plugin/) passes the folder on.
