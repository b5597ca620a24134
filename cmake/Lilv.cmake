# lilv (liblilv-dev) for the hosts on the build machine that load LV2 bundles
# through it (the LV2 test host, the peer timing): PkgConfig::LILV where it is
# found, never in a cross build. Looked for once, visible to every folder.
include_guard(GLOBAL)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(LILV QUIET IMPORTED_TARGET GLOBAL lilv-0)
  endif()
endif()
