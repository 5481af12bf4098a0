# SPDX-License-Identifier: Apache-2.0
# The extract and draw commands on generated images and, when present, on a
# real one: exit codes, messages, and no record written on failure.
# Run with -DTOOL=<quorvane> -DWORK=<scratch folder> -DDATASETS=<folder>.
file(MAKE_DIRECTORY ${WORK})

function(run_tool expected_rc)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "quorvane ${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(write_pgm path w h)
  math(EXPR n "${w} * ${h}")
  string(REPEAT "A" ${n} body)
  file(WRITE ${path} "P5\n${w} ${h}\n255\n${body}")
endfunction()

# A blank working image: too few minutiae, no record.
write_pgm(${WORK}/blank.pgm 212 279)
file(REMOVE ${WORK}/blank.rec)
run_tool(1 extract ${WORK}/blank.pgm -o ${WORK}/blank.rec)
if(NOT err MATCHES "fewer than 6 minutiae \\(0 found\\)")
  message(FATAL_ERROR "blank image: unexpected message: ${err}")
endif()
if(EXISTS ${WORK}/blank.rec)
  message(FATAL_ERROR "a record was written for a failed extraction")
endif()

# Too large for the work area.
write_pgm(${WORK}/large.pgm 640 480)
run_tool(1 extract ${WORK}/large.pgm)
if(NOT err MATCHES "unsupported image size 640 x 480")
  message(FATAL_ERROR "large image: unexpected message: ${err}")
endif()

run_tool(2 extract)
run_tool(1 extract ${WORK}/missing.pgm)
run_tool(2 draw ${WORK}/blank.pgm)

# The blank image still draws (with a note that extraction fails).
run_tool(0 draw ${WORK}/blank.pgm -o ${WORK}/blank.png --skeleton)
if(NOT EXISTS ${WORK}/blank.png)
  message(FATAL_ERROR "draw wrote no picture")
endif()

set(real ${DATASETS}/fvc2002-db1b/101_1.png)
if(EXISTS ${real})
  run_tool(0 extract ${real})
  if(NOT out MATCHES "^minutiae ([0-9]+)\nx y type direction attributes\n")
    message(FATAL_ERROR "unexpected listing:\n${out}")
  endif()
  set(count ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "\n[0-9]+ [0-9]+ [12] [0-9]+ [0-9]+" rows "${out}")
  list(LENGTH rows listed)
  if(NOT listed EQUAL count OR count LESS 6)
    message(FATAL_ERROR "listing of ${listed} rows for ${count} minutiae")
  endif()
  run_tool(0 extract ${real} -o ${WORK}/real.rec)
  file(SIZE ${WORK}/real.rec size)
  if(NOT size EQUAL 370)
    message(FATAL_ERROR "record of ${size} bytes")
  endif()
  run_tool(0 draw ${real} -o ${WORK}/real.png --scale 1)
else()
  message(STATUS "no real image at ${real}: that part skipped")
endif()
