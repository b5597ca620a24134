# cmake -DCOMPILER=... -DFLAGS=... -DINCLUDES=dir;dir -DHEADER=folder/X.h
#       -DEXPECT=allowed|refused -DWORK=folder -P CompileInclude.cmake
# Compiles a file that includes HEADER with a folder library's include folders
# only. "refused": the compiler must fail, and because it does not find
# HEADER; "allowed": it must compile.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/include.cpp "#include \"${HEADER}\"\n")
set(arguments)
foreach(dir ${INCLUDES})
  list(APPEND arguments -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} ${FLAGS} -std=c++20 -fsyntax-only ${arguments} ${WORK}/include.cpp
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "allowed")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "including ${HEADER} with the include folders ${INCLUDES} failed:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "including ${HEADER} compiled with the include folders ${INCLUDES}: the layer is open")
else()
  string(FIND "${output}" "${HEADER}" named)
  if(named EQUAL -1 OR NOT output MATCHES "No such file|file not found")
    message(FATAL_ERROR "including ${HEADER} failed, but not for the missing header:\n${output}")
  endif()
  message(STATUS "refused as it should be: ${HEADER}")
endif()
