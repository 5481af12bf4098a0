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
