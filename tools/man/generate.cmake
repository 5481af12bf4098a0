# SPDX-License-Identifier: Apache-2.0
# Writes one of the papers of the tool from the tool itself, at build time:
#   -DMODE=man -DTOOL=<quorvane> -DCOMMAND=<name, or empty for quorvane(1)>
#       -DHELP2MAN=<help2man> -DVERSION=<x.y.z> -DINCLUDE=<extra .h2m or empty>
#       -DSEE_ALSO=<pages, ;-separated> -DOUT=<page.1>
#   -DMODE=completion -DTOOL=<quorvane> -DOUT=<quorvane.bash>
# help2man reads the --help text: the NAME line is the command's summary in
# `quorvane --help`, the rest is the help as the command prints it.
cmake_minimum_required(VERSION 3.20)

if(MODE STREQUAL "completion")
  execute_process(COMMAND ${TOOL} completion bash OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quorvane completion bash failed: ${rc}")
  endif()
  file(RENAME ${OUT}.tmp ${OUT})
  return()
endif()

get_filename_component(dir ${OUT} DIRECTORY)
get_filename_component(page ${OUT} NAME_WE)
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE toolHelp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quorvane --help failed: ${rc}")
endif()

# help2man runs a program by its name; a command gets a small script of its
# own, named as its page.
if(COMMAND)
  if(NOT toolHelp MATCHES "\n  ${COMMAND} +([^\n]+)\n")
    message(FATAL_ERROR "quorvane --help does not list the command ${COMMAND}")
  endif()
  set(summary "${CMAKE_MATCH_1}")
  set(program ${dir}/bin/${page})
  file(WRITE ${program}.tmp "#!/bin/sh\nexec \"${TOOL}\" ${COMMAND} \"$@\"\n")
  file(CHMOD ${program}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  file(RENAME ${program}.tmp ${program})
else()
  set(summary "the Quorvane fingerprint SDK's command-line tool")
  set(program ${TOOL})
endif()

# The examples one a line, as --help shows them (help2man would run them
# together into one paragraph).
if(COMMAND)
  execute_process(COMMAND ${TOOL} ${COMMAND} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
else()
  set(help "${toolHelp}")
endif()
set(includes)
if(help MATCHES "\nExamples:\n(.*)$")
  string(REGEX REPLACE "\n$" "" examples "${CMAKE_MATCH_1}")
  string(REPLACE "\\" "\\e" examples "${examples}")
  string(REPLACE "-" "\\-" examples "${examples}")
  string(REGEX REPLACE "(^|\n)  " "\\1" examples "${examples}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" examples "${examples}")
  file(WRITE ${dir}/${page}.examples.h2m "[=EXAMPLES]\n.nf\n${examples}\n.fi\n")
  list(APPEND includes --include=${dir}/${page}.examples.h2m)
endif()

# The other pages, and the extra sections of this one.
set(seeAlso "[SEE ALSO]\n")
set(first TRUE)
foreach(other IN LISTS SEE_ALSO)
  if(NOT first)
    string(APPEND seeAlso ",\n")
  endif()
  string(APPEND seeAlso ".BR ${other} (1)")
  set(first FALSE)
endforeach()
file(WRITE ${dir}/${page}.see-also.h2m "${seeAlso}\n")
list(APPEND includes --include=${dir}/${page}.see-also.h2m)
if(INCLUDE AND EXISTS ${INCLUDE})
  list(APPEND includes --include=${INCLUDE})
endif()

execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 "--name=${summary}"
          "--version-string=${page} ${VERSION}" "--source=Quorvane SDK ${VERSION}" "--manual=Quorvane SDK"
          ${includes} --output=${OUT}.tmp ${program}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man for ${page} failed: ${rc}\n${err}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
