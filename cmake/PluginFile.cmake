# gnasher_plugin_file(TARGET OUTPUT_DIRECTORY MAP_FILE): links a format
# binding's shared object as a host loads it. It exports only what MAP_FILE
# names and needs no shared library beyond the C runtime, math, thread and
# dynamic-loader libraries, so the C++ runtime is linked in statically.
# Sanitizer builds keep the shared C++ runtime: the sanitizer then sees every
# operator new and delete inside the plug-in, and the runtime's one-time
# exception pool is not allocated again (and lost) at every load of the file.
function(gnasher_plugin_file target output_directory map_file)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${target}
    LIBRARY_OUTPUT_DIRECTORY ${output_directory}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${map_file})
  target_link_libraries(${target} PRIVATE gnasher_core)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${map_file}
    -Wl,--no-undefined -Wl,--gc-sections -Wl,-O1)
  if(NOT GNASHER_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    target_compile_definitions(${target} PRIVATE GNASHER_STATIC_CXX_RUNTIME=1)
  endif()
endfunction()
