# SPDX-License-Identifier: Apache-2.0
# The objects of the SIMD forms (*_sse2.cpp, *_avx2.cpp, compiled for their
# instruction set) define no weak code (nm's W): an inline function or
# template instance they emitted could be the copy the linker keeps for the
# whole library, and the rest of it would then run SSE2 or AVX2 instructions
# on a processor without them. Their code must be their own (internal
# linkage) or inlined; shared constants (V, u) are the same bytes anywhere.
#   cmake -DNM=<nm> -DOBJECTS=<object|object|...> -P check_simd_objects.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
set(failures "")
foreach(object IN LISTS objects)
  if(NOT object MATCHES "_(sse2|avx2)\\.cpp\\.(o|obj)$")
    continue()
  endif()
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  math(EXPR checked "${checked} + 1")
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* W (.*)$")
      string(APPEND failures "  ${object}: ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no SIMD form objects among the library's objects")
endif()
if(failures)
  message(FATAL_ERROR "SIMD form objects define weak code:\n${failures}")
endif()
message(STATUS "${checked} SIMD form objects define only their own symbols")
