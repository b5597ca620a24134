# One static library per product folder, gnasher_<folder>, in layers: a
# folder's library links only folders below it in GNASHER_LAYERS (lowest
# first). Headers are included from the top ("engine/SignalEngine.h"), so
# each library's include root is a folder of the build tree that holds one
# link, named after the folder, to the source folder: a file sees its own
# folder and those of the libraries it links, and an include of any other
# folder does not compile. tests/layers checks both the graph and that.
set(GNASHER_LAYERS framework resources dsp sounds capture cabinet diagnostics engine plugin host)
set(GNASHER_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layers)
# The format bindings' entry files live beside the framework but only the
# plug-in files compile them, and those link every layer: they stand above
# all folders.
set(GNASHER_BINDINGS framework/VstPluginMain.cpp framework/lv2)

# gnasher_layer(folder [LINKS lower folders...]): the folder's library; its
# sources are added by the folder's CMakeLists.txt.
function(gnasher_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
  set(target gnasher_${folder})
  set(root ${GNASHER_LAYER_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  add_library(${target} STATIC)
  target_include_directories(${target} PUBLIC ${root})
  # Hidden by default: the plug-in files export their entry points and nothing else.
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  foreach(lower ${arg_LINKS})
    target_link_libraries(${target} PUBLIC gnasher_${lower})
  endforeach()
endfunction()

# Written at generation: each folder's library and the folder libraries it
# links, one line each ("engine: framework sounds ..."), for
# tools/check-layers.py.
function(gnasher_write_layer_links)
  set(lines "")
  foreach(folder ${GNASHER_LAYERS})
    if(TARGET gnasher_${folder})
      string(APPEND lines "${folder}: $<JOIN:$<FILTER:$<TARGET_PROPERTY:gnasher_${folder},LINK_LIBRARIES>,INCLUDE,^gnasher_>, >\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${GNASHER_LAYER_ROOTS}/links.txt CONTENT "order: $<JOIN:${GNASHER_LAYERS}, >\nbindings: $<JOIN:${GNASHER_BINDINGS}, >\n${lines}")
endfunction()
