# SPDX-License-Identifier: Apache-2.0
# run(COMMAND...): runs a command in a -P script, prints its output, and stops
# the script with the command and its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed:\n${out}")
  endif()
  message("${out}")
endfunction()
