# SPDX-License-Identifier: Apache-2.0
# Runs the table generator and compares its output with the committed source.
# EMULATOR (may be empty) runs a cross-built generator, e.g. under Wine; the
# line ends of a Windows program's output are brought back to \n.
set(pairs
  "geometry=src/core/geometry_tables.cpp"
  "half_angle=src/image/half_angle_table.cpp"
  "profile=src/image/profile_tables.cpp"
  "ridge=src/minutiae/ridge_tables.cpp")
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 which)
  list(GET parts 1 file)
  execute_process(COMMAND ${EMULATOR} ${GEN} ${which} OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
  string(REPLACE "\r\n" "\n" generated "${generated}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gen_tables ${which} failed")
  endif()
  file(READ ${SRC}/${file} committed)
  if(NOT generated STREQUAL committed)
    message(FATAL_ERROR "${file} differs from the output of gen_tables ${which}")
  endif()
endforeach()
