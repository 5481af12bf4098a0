# SPDX-License-Identifier: Apache-2.0
# quorvane eval on a small set of synthetic impressions made here by
# quorvane_synth_tool: exit codes, the printed rates and the report folder.
# Run with -DTOOL=<quorvane> -DSYNTH=<quorvane_synth_tool> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/set ${WORK}/empty)

function(run expected_rc)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(0 ${SYNTH} --out ${WORK}/set --fingers 4 --impressions 6 --seed 5)
file(WRITE ${WORK}/set/notes.txt "not an image")  # other files are skipped

run(0 ${TOOL} eval ${WORK}/set --report ${WORK}/report --jobs 3)
foreach(expected "images 24 \\(4 fingers\\)" "impression pairs.*: 60 genuine, 216 impostor"
                 "enrollment.*: 12 genuine, 36 impostor" "\n  3      170 " "EER [0-9.]+%" "genuine  n 60 ")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "eval output lacks '${expected}':\n${out}")
  endif()
endforeach()
foreach(f summary.txt summary.json rates.csv scores.csv det.svg histogram_pairs.svg histogram_enroll.svg
          genuine_pair.png)
  if(NOT EXISTS ${WORK}/report/${f})
    message(FATAL_ERROR "the report lacks ${f}")
  endif()
endforeach()
file(STRINGS ${WORK}/report/scores.csv lines)
list(LENGTH lines n)
if(NOT n EQUAL 325)  # header, 276 pairs, 48 verifications
  message(FATAL_ERROR "scores.csv has ${n} lines, expected 325")
endif()

if(NOT out MATCHES "\nskipped 1 file not named FINGER_IMPRESSION.png \\(.pgm, .tif, .tiff\\): notes.txt\n")
  message(FATAL_ERROR "eval does not list the skipped file:\n${out}")
endif()
file(READ ${WORK}/report/summary.json json)
if(NOT json MATCHES "\"skipped_files\": \\[\"notes.txt\"\\]")
  message(FATAL_ERROR "summary.json does not list the skipped file")
endif()

# The report names the set by its folder's last component, never the path,
# and carries the FVC figures.
if(NOT out MATCHES "\n  FMR100 [0-9.]+% \\(t [0-9]+, FMR [0-9.]+%\\), FMR1000 [^\n]*, ZeroFMR [0-9.]+% \\(t [0-9]+\\)\n")
  message(FATAL_ERROR "eval output lacks the FMR100, FMR1000 and ZeroFMR line:\n${out}")
endif()
file(READ ${WORK}/report/det.svg det)
file(READ ${WORK}/report/histogram_pairs.svg histogram)
if(NOT det MATCHES "DET: set, 24 images of 4 fingers" OR det MATCHES "${WORK}" OR NOT det MATCHES "logarithmic axes"
   OR NOT histogram MATCHES "set, impression pairs" OR NOT histogram MATCHES "share of comparisons")
  message(FATAL_ERROR "the report's pictures name the set wrongly or lack their axes")
endif()
run(0 ${TOOL} eval ${WORK}/set/ --det probit --report ${WORK}/report-probit)
file(READ ${WORK}/report-probit/det.svg det)
if(NOT det MATCHES "DET: set, 24 images" OR NOT det MATCHES "normal-deviate axes")
  message(FATAL_ERROR "eval --det probit: the DET plot is not on normal-deviate axes")
endif()
run(2 ${TOOL} eval ${WORK}/set --det linear)

# A report file that cannot be written (a folder in its place): the summary
# is printed all the same, the other files are this run's or as they were.
file(REMOVE ${WORK}/report/det.svg)
file(MAKE_DIRECTORY ${WORK}/report/det.svg)
file(WRITE ${WORK}/report/histogram_enroll.svg "an earlier run's")
run(1 ${TOOL} eval ${WORK}/set --report ${WORK}/report)
if(NOT out MATCHES "images 24 \\(4 fingers\\)" OR NOT err MATCHES "report/det.svg: Is a directory"
   OR NOT err MATCHES "the report is incomplete")
  message(FATAL_ERROR "eval with a report file it cannot write:\n${out}\n${err}")
endif()
file(READ ${WORK}/report/histogram_enroll.svg earlier)
if(NOT earlier STREQUAL "an earlier run's")
  message(FATAL_ERROR "a report file after the failed one was changed")
endif()
file(REMOVE_RECURSE ${WORK}/report/det.svg)

# A report folder that cannot take files is refused before any work.
file(WRITE ${WORK}/not_a_folder "")
run(1 ${TOOL} eval ${WORK}/set --report ${WORK}/not_a_folder/report)
if(NOT err MATCHES "cannot write the report there" OR NOT out STREQUAL "")
  message(FATAL_ERROR "eval into a report folder it cannot make:\n${out}\n${err}")
endif()
execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 0; exec \"$0\" eval \"$1\" --report \"$2\" 2>&1"
                        ${TOOL} ${WORK}/set ${WORK}/report
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
file(READ ${WORK}/report/summary.txt kept)
if(NOT rc EQUAL 1 OR NOT out MATCHES "cannot write the report there: File too large" OR out MATCHES "images 24"
   OR NOT kept MATCHES "images 24")
  message(FATAL_ERROR "eval where no file can be written: ${rc}\n${out}")
endif()

# One impression per finger: no genuine comparisons, no enrollment; the
# rates that cannot be computed are n/a (null, empty), and the pair picture
# of the earlier run in the same folder goes with it.
file(MAKE_DIRECTORY ${WORK}/single)
file(COPY ${WORK}/set/1_1.pgm ${WORK}/set/2_1.pgm DESTINATION ${WORK}/single)
run(0 ${TOOL} eval ${WORK}/single --report ${WORK}/report)
foreach(expected "0 genuine, 1 impostor comparisons" "\n  3      170        [0-9.]+%   \\(0/1\\)          n/a     \\(0/0\\)\n"
                 "0 genuine, 0 impostor comparisons" "no genuine pair with two records to draw")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "eval of one impression per finger lacks '${expected}':\n${out}")
  endif()
endforeach()
if(out MATCHES "genuine_pair.png" OR EXISTS ${WORK}/report/genuine_pair.png)
  message(FATAL_ERROR "an earlier run's genuine_pair.png is left or listed:\n${out}")
endif()
file(READ ${WORK}/report/summary.json json)
file(READ ${WORK}/report/rates.csv csv)
if(NOT json MATCHES "\"fmr\": [0-9.]+, \"fnmr\": null" OR NOT json MATCHES "\"fmr\": null, \"fnmr\": null"
   OR NOT json MATCHES "\"genuine_at_least_170\": null" OR NOT csv MATCHES "\npairs,3,170,[0-9.]+,,0,1,0,0\n")
  message(FATAL_ERROR "rates without comparisons are not null / empty:\n${json}\n${csv}")
endif()

# An image that does not decode among good ones fails as a blank one does.
file(MAKE_DIRECTORY ${WORK}/damaged)
file(GLOB good ${WORK}/set/*.pgm)
file(COPY ${good} DESTINATION ${WORK}/damaged)
file(WRITE ${WORK}/damaged/9_1.png "not a PNG")
run(0 ${TOOL} eval ${WORK}/damaged)
if(NOT out MATCHES "images 25 \\(5 fingers\\)" OR NOT out MATCHES "failed [1-9][0-9]* \\([^)]*9_1"
   OR NOT err MATCHES "9_1.png: not a binary PGM, PNG or TIFF image \\(counted as a failed image\\)")
  message(FATAL_ERROR "eval with an undecodable image:\n${out}\n${err}")
endif()

# The same numbers on one thread and with the other fitting rule.
run(0 ${TOOL} eval ${WORK}/set --jobs 1)
run(0 ${TOOL} eval ${WORK}/set --mode scale)

run(1 ${TOOL} eval ${WORK}/empty)
if(NOT err MATCHES "no images named")
  message(FATAL_ERROR "empty folder: unexpected message: ${err}")
endif()
run(1 ${TOOL} eval ${WORK}/missing)
run(2 ${TOOL} eval)
run(2 ${TOOL} eval ${WORK}/set --mode stretch)
run(2 ${TOOL} eval ${WORK}/set --jobs 0)
run(0 ${TOOL} eval --help)
