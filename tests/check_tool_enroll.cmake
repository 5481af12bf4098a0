# SPDX-License-Identifier: Apache-2.0
# quorvane enroll on the virtual module with a synthetic finger: the progress
# lines, a 512-byte template, and a match at level 3 against the record of
# another impression of the same finger (written by quorvane_synth_tool,
# whose finger 1 of seed N is the finger enroll --seed N uses).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(T ${WORK}/finger.tpl)
execute_process(COMMAND ${TOOL} enroll --device virtual --seed 7 -o ${T} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
set(expected "attempt 1 of 4\nplace your finger on the sensor\nimage received: 152 x 200\nlift your finger\n")
string(APPEND expected "attempt 2 of 4\nplace your finger on the sensor\nimage received: 152 x 200\nlift your finger\n")
string(APPEND expected "attempt 3 of 4\nplace your finger on the sensor\nimage received: 152 x 200\n")
string(APPEND expected "enrolled: template quality [0-9]+ -> ")
if(NOT rc EQUAL 0 OR NOT out MATCHES "^${expected}")
  message(FATAL_ERROR "quorvane enroll --device virtual: ${rc}\n${out}${err}")
endif()
file(SIZE ${T} size)
if(NOT size EQUAL 512)
  message(FATAL_ERROR "the template has ${size} bytes")
endif()

execute_process(COMMAND ${SYNTH} --out ${WORK}/set --fingers 1 --impressions 6 --seed 7 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quorvane_synth_tool failed: ${rc}")
endif()
execute_process(COMMAND ${TOOL} extract ${WORK}/set/1_6.pgm -o ${WORK}/other.rec RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quorvane extract of impression 6 failed: ${rc}")
endif()
execute_process(COMMAND ${TOOL} match ${T} ${WORK}/other.rec --level 3 RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT out MATCHES "^([0-9]+)\nmatch\n")
  message(FATAL_ERROR "quorvane match of the template and another impression: ${rc}\n${out}")
endif()
if(NOT CMAKE_MATCH_1 GREATER 170)
  message(FATAL_ERROR "score ${CMAKE_MATCH_1} is not above level 3's threshold")
endif()

# --seed belongs to the virtual finger: a usage error elsewhere, before any device.
execute_process(COMMAND ${TOOL} enroll --seed 7 -o ${WORK}/none.tpl RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR EXISTS ${WORK}/none.tpl)
  message(FATAL_ERROR "quorvane enroll --seed without --device virtual: ${rc}\n${err}")
endif()
