# SPDX-License-Identifier: Apache-2.0
# The layers as the build enforces them: a layer's sources include the headers
# of the layers it depends on and fail to compile against any other. Every
# layer's first header is included from every layer (preprocessing only),
# and the outcome compared with the declared dependencies (TABLE, written by
# quorvane_write_layer_table). No source of the library or of sim/ reaches
# another folder by a relative path instead.
include(${TABLE})
separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS}")
set(probe ${WORK}/layer_probe.cpp)
file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(from IN LISTS QUORVANE_LAYERS)
  set(includes "")
  foreach(dir IN LISTS LAYER_${from}_INCLUDES)
    list(APPEND includes -I${dir})
  endforeach()
  foreach(to IN LISTS QUORVANE_LAYERS)
    file(WRITE ${probe} "#include \"${LAYER_${to}_HEADER}\"\n")
    execute_process(COMMAND ${CXX} ${flags} -std=c++20 -E ${includes} ${probe} -o ${WORK}/layer_probe.i
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    list(FIND LAYER_${from}_ALLOWED ${to} allowed)
    if(allowed EQUAL -1 AND rc EQUAL 0)
      string(APPEND failures "${from} may not include ${LAYER_${to}_HEADER}, yet it compiles\n")
    elseif(NOT allowed EQUAL -1 AND NOT rc EQUAL 0)
      string(APPEND failures "${from} must be able to include ${LAYER_${to}_HEADER}:\n${err}\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE sources ${SRC}/src/*.h ${SRC}/src/*.cpp ${SRC}/sim/*.h ${SRC}/sim/*.cpp)
foreach(source IN LISTS sources)
  file(STRINGS ${source} relative REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  if(relative)
    string(APPEND failures "${source}: include by a relative path: ${relative}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
